/*
 * Asks a validator whether the action is enabled, both for itself and for menu copies that trigger
 * it.
 */
#include "app/common/ButtonToolbarItem.h"

ButtonToolbarItem::ButtonToolbarItem(const QString& identifier, const QString& label, QObject* parent)
    : QAction(label, parent)
    , _identifier(identifier)
{
}

bool ButtonToolbarItem::targetAnswersEnabled() const
{
    // An item without a validator counts as disabled.
    return _validator && _validator(this);
}

void ButtonToolbarItem::validate()
{
    setEnabled(targetAnswersEnabled());
}

QAction* ButtonToolbarItem::menuFormRepresentation(QObject* parent) const
{
    auto* item = new QAction(text(), parent);
    // Fixed at creation; a later validate() does not update this copy.
    item->setEnabled(targetAnswersEnabled());
    connect(item, &QAction::triggered, this, &QAction::trigger);
    return item;
}

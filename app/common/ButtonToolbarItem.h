// A toolbar item that asks its target whether it is enabled, and offers a
// matching menu item (for a toolbar that shows text only or overflows).
#pragma once

#include <QAction>
#include <functional>

class ButtonToolbarItem : public QAction {
    Q_OBJECT

public:
    using Validator = std::function<bool(const ButtonToolbarItem* item)>;

    ButtonToolbarItem(const QString& identifier, const QString& label, QObject* parent = nullptr);

    QString identifier() const { return _identifier; }
    // The target's answer to "is this item enabled?".
    void setValidator(Validator validator) { _validator = std::move(validator); }

    // Enables the item exactly when the target answers yes.
    void validate();
    // A new menu item with the item's label and action, enabled as the
    // target answers; owned by `parent`.
    QAction* menuFormRepresentation(QObject* parent) const;

private:
    bool targetAnswersEnabled() const;

    QString _identifier;
    Validator _validator;
};

/*
 * Lets the controller try a key before it climbs the widget tree.
 */
#include "app/common/VNView.h"

#include <QCoreApplication>
#include <QKeyEvent>

VNView::VNView(QWidget* parent) : QWidget(parent) {}

void VNView::setViewController(QObject* controller)
{
    _viewController = controller;
}

QObject* VNView::nextResponder() const
{
    if (_viewController)
        return _viewController;
    return parentWidget();
}

void VNView::keyPressEvent(QKeyEvent* event)
{
    if (_viewController) {
        // Key events start out accepted, so without this a controller that leaves the event alone
        // would seem to have taken it.
        event->ignore();
        QCoreApplication::sendEvent(_viewController, event);
        if (event->isAccepted())
            return;
    }
    QWidget::keyPressEvent(event);
}

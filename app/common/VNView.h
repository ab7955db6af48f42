// A view that puts its view controller right behind itself in the route of
// unhandled keys: view, controller, then the view's parent. The controller
// is not owned.
#pragma once

#include <QPointer>
#include <QWidget>

class VNView : public QWidget {
    Q_OBJECT

public:
    explicit VNView(QWidget* parent = nullptr);

    QObject* viewController() const { return _viewController; }
    // Replaces the controller (null: none).
    void setViewController(QObject* controller);
    // The view's controller when it has one, else its parent widget.
    QObject* nextResponder() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QObject> _viewController;
};

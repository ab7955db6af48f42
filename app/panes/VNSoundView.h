// The sound pane's controls over VNSoundViewController: the volume slider
// and the alternate-group, fallback and follows pop-ups.
#pragma once

#include <QWidget>
#include <memory>

#include "app/panes/VNSoundViewController.h"

class QComboBox;
class QSlider;

class VNSoundView : public QWidget {
    Q_OBJECT

public:
    VNSoundView(std::shared_ptr<KRAudioTrack> track, std::shared_ptr<KRFile> file, QUndoStack* undoStack,
                QWidget* parent = nullptr);
    ~VNSoundView() override;

    // Valid only as long as the view, which owns the controller.
    VNSoundViewController& controller() const { return *_controller; }
    QSlider* volume() const { return _volume; }
    QComboBox* alternateGroup() const { return _alternateGroup; }
    QComboBox* fallback() const { return _fallback; }
    QComboBox* follows() const { return _follows; }

private:
    // Copies the track's state into the widgets with their signals blocked, so it makes no edit.
    void refresh();

    // Built before the widgets, since the constructor fills their menus from it.
    std::unique_ptr<VNSoundViewController> _controller;
    // The controls are children of this widget, which deletes them.
    QSlider* _volume = nullptr;
    QComboBox* _alternateGroup = nullptr;
    QComboBox* _fallback = nullptr;
    QComboBox* _follows = nullptr;
};

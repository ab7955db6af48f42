// The video pane's controls over VNVideoViewController: the size, spacing
// and offset fields (sizes and spacings accept whole numbers from 1), the
// aspect lock, and the alternate-group, profile and forced pop-ups. The
// controls show the track afresh after every change, an undo's included.
#pragma once

#include <QWidget>
#include <memory>

#include "app/panes/VNVideoViewController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class VNVideoView : public QWidget {
    Q_OBJECT

public:
    VNVideoView(std::shared_ptr<KRVideoTrack> track, std::shared_ptr<KRFile> file, QUndoStack* undoStack,
                QWidget* parent = nullptr);
    ~VNVideoView() override;

    VNVideoViewController& controller() const { return *_controller; }
    QLineEdit* field(VNVideoViewController::Field field) const;
    QCheckBox* preserveAspectRatio() const { return _preserveAspectRatio; }
    QComboBox* alternateGroup() const { return _alternateGroup; }
    QComboBox* videoProfile() const { return _videoProfile; }
    QComboBox* forcedSubs() const { return _forcedSubs; }
    QComboBox* forced() const { return _forced; }

private:
    QLineEdit* makeField(VNVideoViewController::Field field, const char* name, int bottom, bool editable);
    void fieldEdited(VNVideoViewController::Field field);
    void refresh();

    std::unique_ptr<VNVideoViewController> _controller;
    QLineEdit* _fields[8] = {};
    QCheckBox* _preserveAspectRatio = nullptr;
    QComboBox* _alternateGroup = nullptr;
    QComboBox* _videoProfile = nullptr;
    QLabel* _videoProfileLabel = nullptr;
    QLabel* _videoProfileDescription = nullptr;
    QComboBox* _forcedSubs = nullptr;
    QLabel* _forcedSubsLabel = nullptr;
    QComboBox* _forced = nullptr;
    QLabel* _forcedLabel = nullptr;
};

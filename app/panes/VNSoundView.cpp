/*
 * Builds the sound pane's form and ties each control to the controller in both directions. A
 * user's choice goes from the widget's signal to a controller setter; the controller's
 * trackChanged then brings refresh, which writes the track's values back into the widgets. Signals
 * are blocked during that write-back, so showing a value does not count as editing it.
 */
#include "app/panes/VNSoundView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSlider>

namespace {

void fill(QComboBox* popUp, const QList<VNPaneMenuItem>& items)
{
    const QSignalBlocker quiet(popUp);
    popUp->clear();
    for (const VNPaneMenuItem& item : items)
        popUp->addItem(item.title, item.tag);
}

void selectTag(QComboBox* popUp, int tag)
{
    // findData gives -1 for a tag that no item carries, which leaves the pop-up with nothing
    // selected.
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(popUp->findData(tag));
}

}  // namespace

VNSoundView::VNSoundView(std::shared_ptr<KRAudioTrack> track, std::shared_ptr<KRFile> file, QUndoStack* undoStack,
                         QWidget* parent)
    : QWidget(parent),
      _controller(std::make_unique<VNSoundViewController>(std::move(track), std::move(file), undoStack))
{
    setObjectName(QStringLiteral("SoundView"));

    _volume = new QSlider(Qt::Horizontal, this);
    _volume->setObjectName(QStringLiteral("volume"));
    _volume->setRange(0, 100);
    // A drag is one change of the document; a key or a click on the groove
    // is one step each.
    connect(_volume, &QSlider::sliderPressed, this, [this] { _controller->beginVolumeChange(); });
    // While the handle is held, the session opened by sliderPressed stays in force, so dragging
    // through 50, 51 and 52 is one undo step. Two arrow key presses open two sessions and give two
    // steps.
    connect(_volume, &QSlider::valueChanged, this, [this](int value) {
        if (!_volume->isSliderDown())
            _controller->beginVolumeChange();
        _controller->setTrackVolume(value);
    });

    _alternateGroup = new QComboBox(this);
    _alternateGroup->setObjectName(QStringLiteral("alternateGroup"));
    fill(_alternateGroup, VNVideoViewController::alternateGroupItems());
    // activated reports only a choice made by the user, not setCurrentIndex, so refresh cannot set
    // off an edit through it.
    connect(_alternateGroup, &QComboBox::activated, this,
            [this](int index) { _controller->setAltenateGroup(_alternateGroup->itemData(index).toInt()); });

    _fallback = new QComboBox(this);
    _fallback->setObjectName(QStringLiteral("fallback"));
    fill(_fallback, _controller->fallbackItems());
    _fallback->setEnabled(_controller->offersFallback());
    connect(_fallback, &QComboBox::activated, this,
            [this](int index) { _controller->setFallbackTrack(_fallback->itemData(index).toInt()); });

    _follows = new QComboBox(this);
    _follows->setObjectName(QStringLiteral("follows"));
    fill(_follows, _controller->followsItems());
    connect(_follows, &QComboBox::activated, this,
            [this](int index) { _controller->setFollowsTrack(_follows->itemData(index).toInt()); });

    auto* form = new QFormLayout(this);
    form->addRow(tr("Volume:"), _volume);
    form->addRow(tr("Alternate group:"), _alternateGroup);
    form->addRow(tr("Fallback:"), _fallback);
    form->addRow(tr("Follows:"), _follows);

    connect(_controller.get(), &VNSoundViewController::trackChanged, this, &VNSoundView::refresh);
    // Comes after the menus are filled, because selectTag can only find tags that are already
    // there.
    refresh();
}

VNSoundView::~VNSoundView() = default;

void VNSoundView::refresh()
{
    {
        // Without the blocker, a volume of 0.333 would show as 33 and valueChanged would write
        // 0.33 back as a new change.
        const QSignalBlocker quiet(_volume);
        _volume->setValue(_controller->volumeSliderValue());
    }
    {
        const QSignalBlocker quiet(_alternateGroup);
        // Set by position, not by tag; -1 from the controller clears the choice.
        _alternateGroup->setCurrentIndex(_controller->selectedAlternateGroup());
    }
    selectTag(_fallback, _controller->selectedFallback());
    selectTag(_follows, _controller->selectedFollows());
}

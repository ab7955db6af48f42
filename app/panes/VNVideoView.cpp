/*
 * Lays out the video pane and passes edits between its widgets and the controller. Text fields are
 * checked by a validator, then sent by fieldEdited; pop-ups send the tag stored with the chosen
 * item. The controller's trackChanged leads to refresh, which rewrites the widgets from the track.
 * The constructor has to create the fields before the form, and fill the menus before the first
 * refresh selects in them.
 */
#include "app/panes/VNVideoView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <climits>
#include <functional>

namespace {

// Whole numbers from `bottom`; a text that is not one (a 0 for a size) is
// put back to the track's value when editing ends, so it never reaches it.
class FieldValidator : public QIntValidator {
public:
    // The current text comes through a function, not a stored string, so a correction uses the
    // track's value at that moment.
    FieldValidator(int bottom, std::function<QString()> current, QObject* parent)
        : QIntValidator(bottom, INT_MAX, parent), _current(std::move(current))
    {
    }
    // QLineEdit calls this when Return is pressed or focus is lost with unacceptable text. A "0"
    // in the track width, whose lowest value is 1, is replaced by the width the track has.
    void fixup(QString& input) const override { input = _current(); }

private:
    std::function<QString()> _current;
};

void fill(QComboBox* popUp, const QList<VNPaneMenuItem>& items)
{
    // Clearing and adding items moves the current index, which would otherwise be signalled for
    // each step.
    const QSignalBlocker quiet(popUp);
    popUp->clear();
    for (const VNPaneMenuItem& item : items)
        popUp->addItem(item.title, item.tag);
}

// A tag without an item gives index -1, so the pop-up shows no choice.
void selectTag(QComboBox* popUp, int tag)
{
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(popUp->findData(tag));
}

// The widgets stand side by side, and the stretch at the end takes up the spare width so that they
// stay together on the left. The returned layout has no parent until addRow takes it into the
// form.
QHBoxLayout* pair(QWidget* first, QWidget* second, QWidget* third = nullptr)
{
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
    if (third)
        row->addWidget(third);
    row->addStretch();
    return row;
}

}  // namespace

VNVideoView::VNVideoView(std::shared_ptr<KRVideoTrack> track, std::shared_ptr<KRFile> file, QUndoStack* undoStack,
                         QWidget* parent)
    : QWidget(parent),
      _controller(std::make_unique<VNVideoViewController>(std::move(track), std::move(file), undoStack))
{
    using F = VNVideoViewController;
    setObjectName(QStringLiteral("VideoView"));

    // The sample size is shown but cannot be edited, so its lower bound of 0 is never used.
    makeField(F::SampleWidth, "sampleWidth", 0, false);
    makeField(F::SampleHeight, "sampleHeight", 0, false);
    // Sizes and spacings of 0 or less are no size and no aspect at all.
    makeField(F::TrackWidth, "trackWidth", 1, true);
    makeField(F::TrackHeight, "trackHeight", 1, true);
    makeField(F::HSpacing, "hSpacing", 1, true);
    makeField(F::VSpacing, "vSpacing", 1, true);
    // An offset of 0 is allowed, but the validator accepts no negative one.
    makeField(F::OffsetX, "offsetX", 0, true);
    makeField(F::OffsetY, "offsetY", 0, true);

    _preserveAspectRatio = new QCheckBox(tr("Keep aspect ratio"), this);
    _preserveAspectRatio->setObjectName(QStringLiteral("preserveAspectRatio"));
    // Set before the signal is connected, so showing the initial state does not call the
    // controller.
    _preserveAspectRatio->setChecked(_controller->preservesAspectRatio());
    connect(_preserveAspectRatio, &QCheckBox::toggled, this,
            [this](bool on) { _controller->setPreservesAspectRatio(on); });

    _alternateGroup = new QComboBox(this);
    _alternateGroup->setObjectName(QStringLiteral("alternateGroup"));
    fill(_alternateGroup, VNVideoViewController::alternateGroupItems());
    connect(_alternateGroup, &QComboBox::activated, this,
            [this](int index) { _controller->setAltenateGroup(_alternateGroup->itemData(index).toInt()); });

    _videoProfile = new QComboBox(this);
    _videoProfile->setObjectName(QStringLiteral("videoProfile"));
    // The labels are kept as members so that a row can be hidden as a whole when the track has no
    // use for it.
    _videoProfileLabel = new QLabel(tr("Profile:"), this);
    _videoProfileDescription =
        new QLabel(tr("Changes only the profile and level the file announces, not the video itself."), this);
    _videoProfileDescription->setWordWrap(true);
    connect(_videoProfile, &QComboBox::activated, this,
            [this](int index) { _controller->setProfileLevel(_videoProfile->itemData(index).toInt()); });

    _forcedSubs = new QComboBox(this);
    _forcedSubs->setObjectName(QStringLiteral("forcedSubs"));
    _forcedSubsLabel = new QLabel(tr("Forced subtitles:"), this);
    _forced = new QComboBox(this);
    _forced->setObjectName(QStringLiteral("forced"));
    _forcedLabel = new QLabel(tr("Forced track:"), this);
    connect(_forcedSubs, &QComboBox::activated, this,
            [this](int index) { _controller->setForcedSubtitles(_forcedSubs->itemData(index).toInt()); });
    connect(_forced, &QComboBox::activated, this,
            [this](int index) { _controller->setForcedTrack(_forced->itemData(index).toInt()); });

    // The rows take their widgets from _fields, so every makeField call has to come before this.
    auto* form = new QFormLayout(this);
    form->addRow(tr("Sample size:"), pair(_fields[F::SampleWidth], new QLabel(QStringLiteral("x"), this),
                                          _fields[F::SampleHeight]));
    form->addRow(tr("Track size:"),
                 pair(_fields[F::TrackWidth], new QLabel(QStringLiteral("x"), this), _fields[F::TrackHeight]));
    form->addRow(QString(), _preserveAspectRatio);
    form->addRow(tr("Pixel aspect:"),
                 pair(_fields[F::HSpacing], new QLabel(QStringLiteral(":"), this), _fields[F::VSpacing]));
    form->addRow(tr("Offset:"), pair(_fields[F::OffsetX], new QLabel(QStringLiteral(","), this), _fields[F::OffsetY]));
    form->addRow(tr("Alternate group:"), _alternateGroup);
    form->addRow(_videoProfileLabel, _videoProfile);
    form->addRow(QString(), _videoProfileDescription);
    form->addRow(_forcedSubsLabel, _forcedSubs);
    form->addRow(_forcedLabel, _forced);

    // The menus are made once; the pane shows the track as it is now.
    if (_controller->showsProfile()) {
        fill(_videoProfile, _controller->profileItems());
    } else {
        _videoProfile->setEnabled(false);
        _videoProfile->hide();
        _videoProfileLabel->hide();
        _videoProfileDescription->hide();
    }
    if (_controller->showsForced()) {
        fill(_forcedSubs, VNVideoViewController::forcedSubtitlesItems());
        fill(_forced, _controller->forcedTrackItems());
    } else {
        _forcedSubs->setEnabled(false);
        _forcedSubs->hide();
        _forcedSubsLabel->hide();
        _forced->hide();
        _forcedLabel->hide();
    }

    // Connected once all the widgets exist, since refresh touches the fields and the pop-ups
    // without checking for null.
    connect(_controller.get(), &VNVideoViewController::trackChanged, this, &VNVideoView::refresh);
    refresh();
}

VNVideoView::~VNVideoView()
{
    // Closing the window takes the focus from a field, which would end its
    // editing after the controller is gone.
    for (QLineEdit* field : _fields)
        disconnect(field, nullptr, this, nullptr);
}

QLineEdit* VNVideoView::field(VNVideoViewController::Field field) const
{
    return _fields[field];
}

// Creates a field and files it in _fields under its enumerator, where refresh, fieldEdited and the
// form look it up. Read-only fields get neither a validator nor a connection, so nothing is sent
// from them.
QLineEdit* VNVideoView::makeField(VNVideoViewController::Field field, const char* name, int bottom, bool editable)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(80);
    edit->setReadOnly(!editable);
    if (editable) {
        // The validator is a child of its line edit and goes with it.
        edit->setValidator(
            new FieldValidator(bottom, [this, field] { return _controller->fieldText(field); }, edit));
        // With a validator set, editingFinished comes only for acceptable text, after fixup if
        // need be, so fieldEdited does not see half-typed input.
        connect(edit, &QLineEdit::editingFinished, this, [this, field] { fieldEdited(field); });
    }
    _fields[field] = edit;
    return edit;
}

void VNVideoView::fieldEdited(VNVideoViewController::Field field)
{
    using F = VNVideoViewController;
    // The validator has limited the text to whole numbers up to INT_MAX, so the conversion fits
    // easily.
    const qint64 value = _fields[field]->text().toLongLong();
    // The two spacings form one ratio and go to setPixelAspect; sizes and offsets go to setSize.
    const bool changed = field == F::HSpacing || field == F::VSpacing ? _controller->setPixelAspect(field, value)
                                                                       : _controller->setSize(field, value);
    // A refused or unchanged value shows the track's own again.
    if (!changed)
        refresh();
}

void VNVideoView::refresh()
{
    // Walks the enumerators by number, so each one from SampleWidth to OffsetY must have had its
    // makeField call.
    for (int field = VNVideoViewController::SampleWidth; field <= VNVideoViewController::OffsetY; ++field) {
        auto which = VNVideoViewController::Field(field);
        const QString text = _controller->fieldText(which);
        // setText moves the cursor to the end and clears the field's own undo history, so a field
        // that already shows the right text is left alone.
        if (_fields[field]->text() != text)
            _fields[field]->setText(text);
    }
    {
        const QSignalBlocker quiet(_alternateGroup);
        // Chosen by position, so the menu's order has to match the group numbers the controller
        // returns.
        _alternateGroup->setCurrentIndex(_controller->selectedAlternateGroup());
    }
    if (_controller->showsProfile()) {
        // A pair none of the items names leaves the pop-up as it stands.
        if (const int tag = _controller->selectedProfileTag())
            selectTag(_videoProfile, tag);
    }
    // Pop-ups that are hidden were never filled, so they are skipped under the same condition the
    // constructor used.
    if (_controller->showsForced()) {
        selectTag(_forcedSubs, _controller->selectedForcedSubtitles());
        selectTag(_forced, _controller->selectedForcedTrack());
    }
}

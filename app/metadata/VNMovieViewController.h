// The metadata editor's logic, without widgets: the tags of one KRMetadata
// shown as rows in display order, adding and removing them, editing a value,
// the built-in tag sets and the saved presets, the five coded values, copy
// and paste of rows, and the artwork list (reorder, add, remove).
//
// Tag changes and the gapless and podcast boxes are undoable changes on the
// undo stack it is given (the document's, where pushing also marks the
// document changed) or on a stack of its own (a preset shown in the
// preferences). Artwork edits and the media-kind, content-rating and
// HD-video choices mark the metadata and the document changed, without
// undo. The changes hold the metadata itself, not this object, so a change
// stays good after the pane that made it is gone.
//
// Interface thread only.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUndoStack>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <variant>

class KRImage;
class KRMetadata;
class QMimeData;
class QUndoCommand;
class VNDocument;

// The clipboard format of copied tag rows: a JSON object of tag names to
// texts and numbers. Preferred over the text form when pasting, so values
// that span lines come back whole.
inline const QString VNMetadataPasteboardType = QStringLiteral("application/x-vantrel-metadata");

// One thing dropped or pasted on the artwork list.
using VNArtworkSource = std::variant<QUrl, QImage, std::shared_ptr<KRImage>>;

class VNMovieViewController : public QObject {
    Q_OBJECT

public:
    // `document` (may be null: a preset) records the changes without undo;
    // `undoStack` (may be null: one of its own) takes the undoable ones.
    VNMovieViewController(std::shared_ptr<KRMetadata> metadata, VNDocument* document, QUndoStack* undoStack,
                          QObject* parent = nullptr);
    ~VNMovieViewController() override;

    const std::shared_ptr<KRMetadata>& metadata() const { return _metadata; }
    QUndoStack* undoStack() const { return _undoStack; }

    // ---- Rows ----------------------------------------------------------------------------------
    // The names of the present tags, in display order (names the framework
    // does not list come last).
    const QStringList& tagsArray() const { return _tagsArray; }
    static QStringList sortedTagNames(const QVariantMap& tags);
    QVariant valueForRow(int row) const;
    // What a value cell shows: the rating's text for "Rating", else the
    // value as text.
    QString displayValueForRow(int row) const;
    static QString displayValue(const QString& name, const QVariant& value);

    // ---- Tags ----------------------------------------------------------------------------------
    // The undoable pair every insertion and removal goes through. Undoing an
    // insertion puts back what the names held before it (removing only the
    // names that were not there).
    void add(const QVariantMap& tags, const QString& actionName = QStringLiteral("Insert"));
    void remove(const QVariantMap& tags);
    // The tag-list choice: the name with an empty value, unless present.
    bool addTag(const QString& name);
    // The rows' names with their values, removed as one change.
    void removeRows(const QList<int>& rows);
    // The undoable edit of one value; false when it equals the stored one.
    bool updateMetadata(const QVariant& value, const QString& name);
    // A "Rating" row's choice: the index of a row of the ratings list.
    bool setRatingIndex(qint64 index);

    // ---- Sets ----------------------------------------------------------------------------------
    static const QStringList& movieSet();
    static const QStringList& tvShowSet();
    // 0 all, 1 movie (media kind 9), 2 TV show (media kind 10): the missing
    // names with empty values, as one change.
    void addMetadataSet(int which);
    // The preset at that index of the shared list: its artwork appended, its
    // codes stored, its tags added as one change.
    bool applySet(int index);
    // The preset names, in list order (the tag-set menu's last items).
    static QStringList presetNames();
    // Saves the tags as a preset of that name; false when it cannot be
    // saved under that name.
    bool saveSet(const QString& name);

    // ---- Codes ---------------------------------------------------------------------------------
    static const QList<QPair<QString, int>>& mediaKindItems();
    static const QList<QPair<QString, int>>& contentRatingItems();
    static const QList<QPair<QString, int>>& hdVideoItems();
    bool changeMediaKind(int code);
    bool changeContentRating(int code);
    bool changeHdVideo(int code);
    bool changeGapless(bool on);
    bool changePodcast(bool on);

    // ---- Clipboard -----------------------------------------------------------------------------
    // The rows, the last first, in the private format and as text lines
    // "name: value".
    QMimeData* mimeDataForRows(const QList<int>& rows) const;
    // Reads the private format, else the text lines; only writable tag names
    // are taken, a rating becomes its index. One change per paste; false
    // when nothing could be read.
    bool paste(const QMimeData* data);
    static QVariantMap tagsFromPasteboardData(const QByteArray& data);
    static QVariantMap tagsFromText(const QString& text);

    // ---- Artwork -------------------------------------------------------------------------------
    int artworkCount() const;
    // The moved items, in their order, arrive together before `destination`.
    void moveArtworks(const QList<int>& indexes, int destination);
    void removeArtworks(const QList<int>& indexes);
    // Adds each that is a picture; answers how many were added (and marks
    // the change when any was).
    int addArtworks(const QList<VNArtworkSource>& sources);
    // One source, marking nothing: a JPEG file keeps its bytes, a PNG file
    // too, any other picture file or picture is stored as PNG.
    bool addArtwork(const VNArtworkSource& source);
    // The picture of an artwork for showing (decoded within the limit).
    QImage artworkImage(int index) const;
    // The lowest index's picture, for dragging out or copying.
    QMimeData* mimeDataForArtworks(const QList<int>& indexes) const;
    // The pictures and picture files a clipboard or a drop holds.
    static QList<VNArtworkSource> artworkSourcesFromMimeData(const QMimeData* data);

signals:
    // The rows changed (names or order); reload the table.
    void tagsChanged();
    // The coded values changed; show them again.
    void codesChanged();
    void artworkChanged();

private:
    void recordDocumentChange();
    void refreshFromStack();
    void pushEdit(QUndoCommand* edit);
    void pushChange(const QString& text, std::function<void()> apply, std::function<void()> revert,
                    bool alreadyApplied);
    // One coded value's choice, without undo; false when it is the stored one.
    bool changeCode(int code, uint8_t (KRMetadata::*stored)() const, void (KRMetadata::*store)(uint8_t));
    bool changeFlag(bool on, bool gapless);

    std::shared_ptr<KRMetadata> _metadata;
    QPointer<VNDocument> _document;
    // The document's stack may go first (the document closes before its
    // pane is deleted).
    QPointer<QUndoStack> _undoStack;
    std::unique_ptr<QUndoStack> _ownStack;
    QStringList _tagsArray;
};

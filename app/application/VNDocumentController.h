// The application's documents: it decides whether a file handed to the
// program opens as an MP4 document to edit or as an import into a new,
// untitled document, makes the document windows, and knows which documents
// are saving. The first controller made is the shared one.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include "framework/base/KRError.h"

class QWidget;
class VNDocument;
class VNDocumentWindow;
struct VNApplicationActions;

class VNDocumentController : public QObject {
    Q_OBJECT

public:
    explicit VNDocumentController(QObject* parent = nullptr);
    ~VNDocumentController() override;

    // The first controller made (null before one exists).
    static VNDocumentController* sharedDocumentController();

    // The menus' application commands for the windows made from now on.
    void setApplicationActions(const VNApplicationActions* actions) { _actions = actions; }

    // Whether a file opens as an import into an untitled document (the
    // extensions "mkv", "mka", "mks" and "mov", in any case) rather than
    // as an MP4 document.
    static bool opensAsImport(const QUrl& url);

    // Opens a file the way the system hands documents over: an import
    // opens an untitled document whose import sheet comes up once the
    // event loop turns again; anything else is read as an MP4 file (a file
    // already open brings its window to the front). Null, with the error,
    // when the file cannot be read.
    VNDocument* openDocumentWithContentsOfURL(const QUrl& url, bool display, KRError* error);
    VNDocument* openUntitledDocumentAndDisplay(bool display, KRError* error);
    // Opens the files, telling the user about those that cannot be opened.
    void openFiles(const QList<QUrl>& urls);
    // The open panel (File > Open).
    void openDocument(QWidget* parent);
    // The document types the open panel offers.
    static QStringList readableExtensions();

    const QList<VNDocument*>& documents() const { return _documents; }
    VNDocumentWindow* windowForDocument(VNDocument* document) const;
    // The document standing on that file, or null.
    VNDocument* documentForURL(const QUrl& url) const;

    // Closes the document and its window without asking.
    void closeDocument(VNDocument* document);
    // Asks every edited document what to do with its changes; false, with
    // the remaining documents left open, when the user cancels.
    bool closeAllDocuments();

    bool hasSavingDocuments() const;
    // Asks every running save to stop; saveFinished follows for each.
    void cancelSaves();

signals:
    // A document came or went.
    void documentsChanged();
    // A document's save ended (success or not).
    void saveFinished();

private:
    void addDocument(VNDocument* document, bool display);
    void removeDocument(VNDocument* document);
    void presentOpenError(const QUrl& url);

    const VNApplicationActions* _actions = nullptr;
    QList<VNDocument*> _documents;
    QMap<VNDocument*, QPointer<VNDocumentWindow>> _windows;
};

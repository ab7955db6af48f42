/*
 * Builds the start window's menus from the delegate's shared actions and passes quitting and
 * dropped files back to that delegate. A drag is first judged by its kind alone; the drop then
 * picks out the local files and hands them over in one call.
 */
#include "app/start/VNStartWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"

VNStartWindow::VNStartWindow(VNAppDelegate* delegate, QWidget* parent)
    : QMainWindow(parent)
    , _delegate(delegate)
{
    setObjectName(QStringLiteral("startWindow"));
    setWindowTitle(tr("Vantrel"));
    setAcceptDrops(true);
    // The delegate must be non-null with its actions already made, since they are read here; the
    // menus show these actions without owning them.
    const VNApplicationActions& actions = delegate->actions();

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(actions.openDocument);
    file->addSeparator();
    file->addAction(actions.quit);
    QMenu* window = menuBar()->addMenu(tr("&Window"));
    window->addAction(actions.showBatchWindow);
    window->addAction(actions.showPrefsWindow);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(actions.help);
    help->addAction(actions.donate);

    auto* hint = new QLabel(tr("Drop a movie here to edit it or to make an MP4 file from it,\n"
                               "or choose File > Open."));
    hint->setObjectName(QStringLiteral("dropHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setMargin(40);
    setCentralWidget(hint);
    resize(520, 260);
}

void VNStartWindow::closeEvent(QCloseEvent* event)
{
    // Closing the last window of the program quits it, the usual way.
    event->ignore();
    // The ignored event leaves the window open, so whether it goes is up to terminate().
    _delegate->terminate();
}

void VNStartWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
        // Forces a copy even when the source proposes a move, so it has no cause to delete its
        // files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VNStartWindow::dropEvent(QDropEvent* event)
{
    // Two local files and a web link give two entries; links alone refuse the drop.
    QList<QUrl> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    _delegate->documentController()->openFiles(files);
}

// The document window over an MP4 file: its track table shows the file's
// tracks, the pane place under it follows the selection.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentWindow.h"
#include "app/document/VNTrackTableModel.h"
#include "app/document/VNTrackTableView.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

TEST(DocumentWindow, ShowsTheTracksOfAnOpenedMp4)
{
    VNDocument document;
    KRError error;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture("file_movie.mp4"))), &error));
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));

    VNTrackTableModel* model = window->trackModel();
    ASSERT_EQ(model->rowCount(), int(document.mp4File()->tracksCount()));
    EXPECT_GE(model->rowCount(), 5);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("file_movie.mp4[*]"));
    EXPECT_EQ(model->data(model->index(0, VNTrackTableModel::TrackId), Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_NE(window->detailPane(), nullptr);

    window->selectRow(1);
    EXPECT_EQ(window->selectedRow(), 1);
    saveScreenshot(window, QStringLiteral("document_window_tracks"));
    window->closeWithoutAsking();
    spinFor(std::chrono::milliseconds(50));
}

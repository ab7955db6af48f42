// The track table of a document window: a VNTableView that takes row moves
// only from itself and hands files dropped on it to the window.
#pragma once

#include <QList>
#include <QUrl>
#include <functional>

#include "app/common/VNTableView.h"

class VNTrackTableView : public VNTableView {
    Q_OBJECT

public:
    explicit VNTrackTableView(QWidget* parent = nullptr);

    // Files dropped on the table; answers whether the drop was taken.
    void setFileDropHandler(std::function<bool(const QList<QUrl>&)> handler) { _fileDrop = std::move(handler); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A row move from this very table.
    bool isOwnRowMove(const QDropEvent* event) const;

    std::function<bool(const QList<QUrl>&)> _fileDrop;
};

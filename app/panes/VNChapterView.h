// The chapter pane's controls over VNChapterViewController: the chapter
// table (time in bold grey, title; Return edits the title of the selected
// row) and the add and remove buttons.
#pragma once

#include <QWidget>
#include <memory>

#include "app/panes/VNChapterViewController.h"

class QPushButton;
class VNTableView;

class VNChapterView : public QWidget {
    Q_OBJECT

public:
    VNChapterView(std::shared_ptr<KRChapterTrack> track, QUndoStack* undoStack, QWidget* parent = nullptr);
    ~VNChapterView() override;

    VNChapterViewController& controller() const { return *_controller; }
    VNTableView* chapterTableView() const { return _chapterTableView; }
    QPushButton* addChapterButton() const { return _addChapter; }
    QPushButton* removeChapterButton() const { return _removeChapter; }

private:
    void selectionChanged();

    std::unique_ptr<VNChapterViewController> _controller;
    VNTableView* _chapterTableView = nullptr;
    QPushButton* _addChapter = nullptr;
    QPushButton* _removeChapter = nullptr;
};

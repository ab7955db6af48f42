/*
 * Shows the chapters of one track in a table with an add and a remove button. The table edits
 * through the controller, which is its model, and the buttons call the same controller. Selection
 * changes and model resets both lead to selectionChanged(), which keeps the remove button in step
 * with the selected row.
 */
#include "app/panes/VNChapterView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/VNTableView.h"

VNChapterView::VNChapterView(std::shared_ptr<KRChapterTrack> track, QUndoStack* undoStack, QWidget* parent)
    : QWidget(parent), _controller(std::make_unique<VNChapterViewController>(std::move(track), undoStack))
{
    setObjectName(QStringLiteral("ChapterView"));

    _chapterTableView = new VNTableView(this);
    _chapterTableView->setObjectName(QStringLiteral("chapterTableView"));
    _chapterTableView->setModel(_controller.get());
    _chapterTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _chapterTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    _chapterTableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Return and Enter edit the title of the selected row (none: nothing).
    _chapterTableView->setDefaultEditingColumn(VNChapterViewController::defaultEditingColumn);
    _chapterTableView->verticalHeader()->hide();
    _chapterTableView->horizontalHeader()->setSectionResizeMode(VNChapterViewController::ColumnTime,
                                                                QHeaderView::ResizeToContents);
    _chapterTableView->horizontalHeader()->setStretchLastSection(true);

    _addChapter = new QPushButton(QStringLiteral("+"), this);
    _addChapter->setObjectName(QStringLiteral("addChapter"));
    _addChapter->setToolTip(tr("Add a chapter"));
    _removeChapter = new QPushButton(QStringLiteral("-"), this);
    _removeChapter->setObjectName(QStringLiteral("removeChapter"));
    _removeChapter->setToolTip(tr("Remove the chapter"));
    // Nothing is selected at the start, and no selection signal comes to say so.
    _removeChapter->setEnabled(false);
    connect(_addChapter, &QPushButton::clicked, this, [this] { _controller->addChapter(); });
    // The row is read at the moment of the click, so it is the current one even after chapters
    // were added or removed.
    connect(_removeChapter, &QPushButton::clicked, this, [this] { _controller->removeChapter(_chapterTableView->selectedRow()); });
    // Must come after setModel(), which gives the table a new selection model; a connection made
    // earlier would listen to the old one.
    connect(_chapterTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VNChapterView::selectionChanged);
    // A reload drops the selection without a selection signal.
    connect(_controller.get(), &QAbstractItemModel::modelReset, this, &VNChapterView::selectionChanged);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_addChapter);
    buttons->addWidget(_removeChapter);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_chapterTableView);
    layout->addLayout(buttons);
}

// The controller is a member and is destroyed before the child widgets, which go in the QWidget
// destructor. Detaching it first keeps the table from holding a model that is being destroyed.
VNChapterView::~VNChapterView()
{
    _chapterTableView->setModel(nullptr);
}

void VNChapterView::selectionChanged()
{
    // The controller's rule decides which row may go, so the view holds no rule of its own about
    // removable chapters.
    _removeChapter->setEnabled(VNChapterViewController::canRemove(_chapterTableView->selectedRow()));
}

/*
 * Puts the import sheet on screen and passes what the user does to the VNFileImport it owns, which
 * is both the table's model and the judge of when the sheet ends. makeSheet builds that logic
 * first, and a dialog around it only if a file opened. Ticks reach the logic through the table's
 * model, actions through the pop-ups of ActionDelegate. The buttons and Escape ask the logic to
 * end, and its sheetDidEnd signal then closes the dialog.
 */
#include "app/import/VNFileImportSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The action column's pop-up: the row's items, the disabled ones greyed.
class ActionDelegate : public QStyledItemDelegate {
public:
    ActionDelegate(VNFileImport& fileImport, QObject* parent) : QStyledItemDelegate(parent), _import(fileImport) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* popUp = new QComboBox(parent);
        popUp->setObjectName(QStringLiteral("trackAction"));
        // The small control size: 11 points where the interface has 13.
        QFont small = popUp->font();
        small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
        popUp->setFont(small);
        popUp->setFrame(false);
        const QList<VNImportAction> items = _import.actionItems(index.row());
        for (const VNImportAction& item : items)
            popUp->addItem(item.title, item.tag);
        // The combo box's own model is a QStandardItemModel, whose items can be disabled singly;
        // both lists were filled in the same order, so the positions agree.
        if (auto* model = qobject_cast<QStandardItemModel*>(popUp->model())) {
            for (int i = 0; i < items.size(); ++i)
                model->item(i)->setEnabled(items[i].enabled);
        }
        // The pop-up stays open as an editor, so its value would otherwise wait for a loss of
        // focus. commitData makes the view call setModelData at once; the cast is needed because
        // createEditor is const.
        connect(popUp, &QComboBox::activated, this, [this, popUp] {
            auto* self = const_cast<ActionDelegate*>(this);
            emit self->commitData(popUp);
        });
        return popUp;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* popUp = static_cast<QComboBox*>(editor);
        const QSignalBlocker quiet(popUp);
        // The edit value is a position in the pop-up, not the item's tag; a value that is no
        // number becomes 0, the first item.
        popUp->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* popUp = static_cast<QComboBox*>(editor);
        // A refused item (one that is disabled) puts the stored one back.
        if (!model->setData(index, popUp->currentIndex(), Qt::EditRole))
            setEditorData(editor, index);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    VNFileImport& _import;
};

}  // namespace

QDialog* VNFileImportSheet::makeSheet(QWidget* window, VNFileImportDelegate* delegate, const QList<QUrl>& urls,
                                     KRError* error)
{
    std::unique_ptr<VNFileImport> fileImport = VNFileImport::initWithDelegate(delegate, urls, error);
    if (!fileImport)
        return nullptr;
    return new VNFileImportSheet(std::move(fileImport), window);
}

VNFileImportSheet::VNFileImportSheet(std::unique_ptr<VNFileImport> fileImport, QWidget* parent)
    : QDialog(parent), _fileImport(std::move(fileImport))
{
    setObjectName(QStringLiteral("FileImport"));
    setWindowTitle(tr("Import Tracks"));
    setWindowModality(Qt::WindowModal);

    _tableView = new QTableView(this);
    _tableView->setObjectName(QStringLiteral("tableView"));
    _tableView->setModel(_fileImport.get());
    // The view does not own its delegate, so the dialog is its parent. It has to be set before
    // showRows, which opens the pop-ups through it.
    _tableView->setItemDelegateForColumn(VNFileImport::ColumnTrackAction, new ActionDelegate(*_fileImport, this));
    _tableView->setSelectionMode(QAbstractItemView::NoSelection);
    _tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _tableView->verticalHeader()->hide();
    _tableView->setShowGrid(false);
    _tableView->setWordWrap(false);
    QHeaderView* header = _tableView->horizontalHeader();
    // Order matters: this call sets the mode of the whole header, and the next one then lets the
    // name column take the spare width. Reversed, the stretch would be lost.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(VNFileImport::ColumnTrackName, QHeaderView::Stretch);
    header->setMinimumSectionSize(24);

    _importMetadata = new QCheckBox(tr("Import metadata"), this);
    _importMetadata->setObjectName(QStringLiteral("importMetadata"));
    _importMetadata->setEnabled(_fileImport->metadataAvailable());
    _importMetadata->setChecked(_fileImport->importsMetadata());
    connect(_importMetadata, &QCheckBox::toggled, this,
            [this](bool on) { _fileImport->setImportsMetadata(on); });

    _cancelButton = new QPushButton(tr("Cancel"), this);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _addTracksButton = new QPushButton(tr("Add"), this);
    _addTracksButton->setObjectName(QStringLiteral("addTracksButton"));
    _addTracksButton->setDefault(true);
    connect(_cancelButton, &QPushButton::clicked, this, [this] { _fileImport->closeWindow(); });
    connect(_addTracksButton, &QPushButton::clicked, this, [this] { _fileImport->addTracks(); });
    // The logic ends with code 1 for Cancel as for Add, and Qt reports 1 as accepted, so the
    // dialog's result does not tell whether tracks were added.
    connect(_fileImport.get(), &VNFileImport::sheetDidEnd, this, [this](int code) { done(code); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_importMetadata);
    buttons->addStretch();
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_addTracksButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_tableView);
    layout->addLayout(buttons);

    showRows();
    resize(720, 320);
}

VNFileImportSheet::~VNFileImportSheet()
{
    // The views let go of the model before it goes.
    _tableView->setModel(nullptr);
}

void VNFileImportSheet::showRows()
{
    for (int row = 0; row < _fileImport->rowCount(); ++row) {
        if (_fileImport->isGroupRow(row)) {
            // The file's name runs from its column to the last one: 7 - 2 = 5 columns.
            _tableView->setSpan(row, VNFileImport::ColumnTrackName, 1,
                                VNFileImport::ColumnCount - VNFileImport::ColumnTrackName);
            continue;
        }
        // A persistent editor is created at once and stays open, so the pop-up shows without a
        // click.
        if (!_fileImport->actionItems(row).isEmpty())
            _tableView->openPersistentEditor(_fileImport->index(row, VNFileImport::ColumnTrackAction));
    }
}

void VNFileImportSheet::reject()
{
    // A running sheet is ended through the logic, whose signal then closes the dialog; after that
    // end the dialog rejects by itself.
    if (!_fileImport->hasEnded())
        _fileImport->closeWindow();
    else
        QDialog::reject();
}

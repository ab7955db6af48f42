// The import sheet's window: a window-modal dialog over the document window
// showing the sheet's rows (a file's name as a group row, then its tracks
// with a tick and an action pop-up), the metadata box and the add and
// cancel buttons. All it decides comes from VNFileImport.
#pragma once

#include <QDialog>
#include <memory>

#include "app/import/VNFileImport.h"

class QCheckBox;
class QPushButton;
class QTableView;

class VNFileImportSheet : public QDialog {
    Q_OBJECT

public:
    // The sheet over the files as a child of the window, not yet shown;
    // null, with the error, when none of the files opens.
    static QDialog* makeSheet(QWidget* window, VNFileImportDelegate* delegate, const QList<QUrl>& urls,
                              KRError* error);

    // Takes the sheet's logic; the dialog ends (code 1) when it does.
    VNFileImportSheet(std::unique_ptr<VNFileImport> fileImport, QWidget* parent = nullptr);
    ~VNFileImportSheet() override;

    VNFileImport& fileImport() const { return *_fileImport; }
    QTableView* tableView() const { return _tableView; }
    QPushButton* addTracksButton() const { return _addTracksButton; }
    QPushButton* cancelButton() const { return _cancelButton; }
    QCheckBox* importMetadata() const { return _importMetadata; }

    // Escape and closing the window cancel the sheet.
    void reject() override;

private:
    void showRows();

    std::unique_ptr<VNFileImport> _fileImport;
    QTableView* _tableView = nullptr;
    QPushButton* _addTracksButton = nullptr;
    QPushButton* _cancelButton = nullptr;
    QCheckBox* _importMetadata = nullptr;
};

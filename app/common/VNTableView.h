// A table view that turns Delete and the Edit menu's delete, copy, cut and
// paste into calls on its delegate, starts editing a fixed column on Return,
// and clears its selection on Escape. The decisions live in
// VNTableViewKeys, which needs no widgets.
#pragma once

#include <QStringList>
#include <QTableView>

class VNTableView;

// The operations a table's delegate may answer; each is asked for first.
class VNTableViewDelegate {
public:
    virtual ~VNTableViewDelegate() = default;
    virtual bool answersDeleteSelection() const { return false; }
    virtual void deleteSelectionFromTableView(VNTableView* tableView) {}
    virtual bool answersCopySelection() const { return false; }
    virtual void copySelectionFromTableView(VNTableView* tableView) {}
    virtual bool answersCutSelection() const { return false; }
    virtual void cutSelectionFromTableView(VNTableView* tableView) {}
    virtual bool answersPaste() const { return false; }
    virtual void pasteToTableView(VNTableView* tableView) {}
};

// What a key does in the table.
enum class VNTableKeyAction {
    EditDefaultColumn,  // start editing the default column of the selected row
    DeleteSelection,    // the delegate deletes the selected rows
    Beep,               // nothing to delete
    Deselect,
    Consume,            // the key is taken and does nothing
    PassOn,             // the table's own handling
};

// Edit menu commands.
enum class VNTableEditAction { Delete, Copy, Cut, Paste, Other };

struct VNTableViewKeys {
    // `key` is a Qt key code.
    static VNTableKeyAction actionForKey(int key, int defaultEditingColumn, bool delegateAnswersDelete,
                                         bool hasSelection);
    static bool validateEditAction(VNTableEditAction action, const VNTableViewDelegate* delegate,
                                   bool hasSelection, bool pasteboardHasSupportedType);
};

// Whether the clipboard holds data in one of the formats: what enables a
// view's paste.
bool clipboardHasOneOf(const QStringList& formats);

class VNTableView : public QTableView {
    Q_OBJECT

public:
    explicit VNTableView(QWidget* parent = nullptr);

    void setTableDelegate(VNTableViewDelegate* delegate) { _delegate = delegate; }
    VNTableViewDelegate* tableDelegate() const { return _delegate; }

    // The column Return and Enter edit; 0 or less: none.
    int defaultEditingColumn() const { return _defaultEditingColumn; }
    void setDefaultEditingColumn(int column) { _defaultEditingColumn = column; }

    // The clipboard formats paste accepts.
    QStringList pasteboardTypes() const { return _pasteboardTypes; }
    void setPasteboardTypes(const QStringList& types) { _pasteboardTypes = types; }
    bool pasteboardHasSupportedType() const;

    bool hasSelectedRow() const;
    // A cell's editor is open.
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }
    // The first selected row, or -1.
    int selectedRow() const;

    // The Edit menu's commands and whether each is enabled now.
    void deleteSelection();
    void copySelection();
    void cutSelection();
    void paste();
    bool validateEditAction(VNTableEditAction action) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VNTableViewDelegate* _delegate = nullptr;
    int _defaultEditingColumn = 0;
    QStringList _pasteboardTypes;
};

// The metadata presets ("sets" in the interface): named KRMetadata objects
// the user saved from the metadata editor to apply to other files later.
// The shared manager loads them from the presets folder on first use, adds
// new ones, saves edited ones and deletes one with its file, and announces
// every change of its list with presetManagerUpdated().
//
// One file per set: "<folder>/<set name>.vnpreset", a keyed archive whose
// root object is the set, written atomically. The folder is the application
// data folder of KRResourceLocator. A set name is its file name, so a name
// that could reach outside the folder (empty, holding "/" or NUL, starting
// with ".", or too long for a file name) is refused; and one name is one
// set: saving under a name the list already holds replaces that set.
//
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class KRMetadata;

class VNPresetManager final : public QObject {
    Q_OBJECT

public:
    // The manager of the application, made (and loaded) on first use.
    static VNPresetManager* sharedManager();

    // A manager that loads the presets of the folder as it is now.
    explicit VNPresetManager(QObject* parent = nullptr);
    ~VNPresetManager() override;

    // The list itself: callers read it and edit its sets in place (an edit
    // marks the set, and the next savePresets writes it).
    std::vector<std::shared_ptr<KRMetadata>>& presets() { return _presets; }

    // Whether a set of this name can be kept in the presets folder.
    static bool isValidPresetName(const QString& name);

    // Adds a copy of the metadata (under its preset name), replacing a set of
    // that name, saves and announces the change. False, adding nothing, for a
    // name that cannot be a file name; false too when the save failed.
    bool newSetFromExistingMetadata(const KRMetadata& metadata);
    // Writes every set marked edited (the marks stay), first letting the last
    // edited of several sets with one name replace the others. True when
    // every write succeeded (also when there was nothing to write); false
    // without a presets folder.
    bool savePresets();
    // Appends the sets of every ".vnpreset" file in the folder and below it
    // that reads as one, unmarked; a file of a name the list holds already is
    // left out (the folder's own file of that name wins over one in a
    // subfolder). True when the list then holds any set.
    bool loadPresets();
    // Removes the set from the list, announces it, then deletes its file;
    // answers whether the file was deleted (false for an index outside the
    // list, changing nothing).
    bool removePresetAtIndex(qsizetype index);
    // Deletes the file of a set name (the list is not touched).
    bool removePresetWithName(const QString& name);
    void updateNotification();

    // The presets folder; empty when the system names none.
    QString appSupportPath() const;
    // The file of a set name inside the folder; empty for a name that is
    // refused or without a folder.
    QString presetFilePath(const QString& name) const;

signals:
    // The list changed (a set was added, replaced or removed).
    void presetManagerUpdated();

private:
    // Leaves one set per name: the last edited one, else the last one.
    bool keepOneSetPerName();

    std::vector<std::shared_ptr<KRMetadata>> _presets;
};

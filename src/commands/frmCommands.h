#pragma once

#include "core/Form.h"

#include <QHash>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace sayo {

/// The What Can I Say window: every command of the loaded command grammar
/// in a tree by category; a double-click runs the command. It floats on top,
/// remembers its size, place and open categories. GUI thread only.
///
/// Loaded through App::form<frmCommands>() (Load builds the tree and places
/// the window; the caller shows it); unloaded through App::unloadForm().
class frmCommands : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmCommands";

    explicit frmCommands(App& app);
    ~frmCommands() override;
    void onLoad() override;
    void onUnload() override;

    /// (Re)builds the tree from the main controller's command grammar; no
    /// grammar gives an empty tree.
    void RefreshWindow();

    /// The key of the category node that new command nodes go under.
    QString CurrentCategory;

    /// Nodes in the order they were added (node n is nodes()[n - 1]).
    const std::vector<QTreeWidgetItem*>& nodes() const { return m_nodes; }
    QTreeWidget* tree() const { return trvCommands; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Adds a node whose key and text are key, under parent (null: a
    /// category); nothing when the key exists.
    void addNode(QTreeWidgetItem* parent, const QString& key);
    void trvCommands_DblClick();

    QTreeWidget* trvCommands = nullptr;
    std::vector<QTreeWidgetItem*> m_nodes;
    QHash<QString, QTreeWidgetItem*> m_byKey;
};

} // namespace sayo

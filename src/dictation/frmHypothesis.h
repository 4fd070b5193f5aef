#pragma once

#include "core/Form.h"

#include <QPoint>

class QLabel;

namespace sayo {

/// The hypothesis window: a caption-coloured strip floating above every window that shows the engine's running
/// guess of the phrase being spoken. Shown at dictation start when "HYP" is 1; setting its text while it is not
/// loaded loads it hidden. Dragged by any of its parts with any mouse button; remembers its place in section
/// "HYP" ("TOP", "LEFT", twips). No close button: dictation stop unloads it. GUI thread only.
class frmHypothesis : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmHypothesis";
    static constexpr int WidthTwips = 4515;
    static constexpr int HeightTwips = 255;

    explicit frmHypothesis(App& app);
    ~frmHypothesis() override;
    /// Topmost, at the stored place.
    void onLoad() override;
    /// Saves the place.
    void onUnload() override;

    void setHypothesis(const QString& text);
    QString hypothesis() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* makeLabel(const char* name, int left, int width);
    void mouseDown(const QPoint& globalPos);
    void mouseMove(const QPoint& globalPos);

    QLabel* Label1 = nullptr;
    QLabel* lblFiller = nullptr;
    QLabel* lblHypothesis = nullptr;
    bool m_dragging = false;
    /// Where the pointer was, relative to the window, when the button went down.
    QPoint m_start;
};

} // namespace sayo

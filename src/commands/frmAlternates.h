#pragma once

#include "core/Form.h"

#include <QLabel>

#include <memory>

namespace sayo {

class Timer;

/// A label that reports a left-button click, as a label's Click event does.
/// click() clicks it from code (the scenario runner clicks it by name).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

public slots:
    void click() { emit clicked(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

/// The "Did you say" window: offers the guess of a low-confidence command
/// above the status window; a click runs it. GUI thread only.
///
/// Loading it (App::form<frmAlternates>()) takes the guess from the main
/// controller's lowConfPhrasRes and shows the window, which then grows out
/// of nothing, waits four seconds, shrinks and unloads itself, all on
/// Timer1. At most one exists; DidYouSayShown is true while it is loaded.
class frmAlternates : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmAlternates";

    explicit frmAlternates(App& app);
    ~frmAlternates() override;
    void onLoad() override;
    void onUnload() override;

    /// The designed height in twips.
    int FullHeight = 0;
    /// True while the window grows.
    bool Opening = false;
    /// The slide: 1000 ms after Load, then every 1 ms, with a 4000 ms pause at full height.
    Timer& Timer1() { return *m_timer1; }
    /// The guess as shown (blanks for "_").
    QString guess() const { return lblAlt1->text(); }

private:
    void Timer1_Timer();
    void lblAlt1_Click();
    void lblX_Click();
    /// Height in twips, kept exactly (the window's pixel height rounds it).
    void setHeightTwips(int height);
    /// Top = the status window's top minus the height minus 10; left stays.
    void placeAboveStatus();
    ClickLabel* makeLabel(const char* name, const QString& text, int left, int top, int width, int height);

    ClickLabel* Label7 = nullptr;
    ClickLabel* lblX = nullptr;
    ClickLabel* lblAlt1 = nullptr;
    std::unique_ptr<Timer> m_timer1;
    int m_height = 0;
    int m_left = 0;
};

} // namespace sayo

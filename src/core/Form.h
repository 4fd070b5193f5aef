#pragma once

#include <QWidget>

namespace sayo {

class App;

/// Base of Sayo's windows. A form is created ("loaded") through App::form<T>(),
/// which traces `load NAME` and runs onLoad(); showing and hiding trace
/// `show NAME` / `hide NAME`; App::unloadForm() runs onUnload(), traces
/// `unload NAME` and destroys it. GUI thread only.
class Form : public QWidget {
    Q_OBJECT
public:
    Form(App& app, const QString& name);
    ~Form() override;

    const QString& formName() const { return m_name; }
    App& app() const { return m_app; }

    /// The form's Load event: runs once, right after creation.
    virtual void onLoad() { }
    /// The form's Unload event: runs once, right before destruction.
    virtual void onUnload() { }

    void setVisible(bool visible) override;

    // Positions and sizes in twips, as the program stores them. Placing and
    // sizing trace `move FORM LEFT TOP` and `size FORM WIDTH HEIGHT`.
    void moveTwips(int left, int top);
    void resizeTwips(int width, int height);
    /// Moves to a saved position, first brought onto the screen when the window would not be wholly on it there
    /// (saved on a monitor that is gone, or with a larger screen).
    void restoreTwips(int left, int top);
    /// Moves a window of that size (twips) to the middle of the screen.
    void centreTwips(int width, int height);
    int leftTwips() const;
    int topTwips() const;
    int widthTwips() const;
    int heightTwips() const;

protected:
    /// Makes the window float over other applications and keeps it out of the task bar.
    void makeFloating();
    /// Balloon help: every control that carries a "Tag" text shows it as its tip.
    void applyBalloonTips();
    void closeEvent(QCloseEvent* event) override;

private:
    App& m_app;
    QString m_name;
};

} // namespace sayo

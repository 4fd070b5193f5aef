/*
 * Carries out the Notifier role with Qt: a drawn tray icon, QMessageBox, and Qt's own QFileDialog.
 * Answers queued in m_answers and m_fileAnswers are used first in any mode. With an empty queue,
 * messageBox shows a box only in Mode::OnScreen and otherwise answers with the set's first button;
 * fileDialog gives nullopt in Mode::Scripted. Every call writes its transcript line to m_trace, so
 * runs without a screen record the same lines.
 */
#include "QtNotifier.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>
#include <vector>

namespace sayo {
namespace {

// The tray icon, drawn here so that it needs no file: a microphone.
QIcon microphoneIcon()
{
    // The icon is a 64x64 transparent canvas: a capsule 20 wide and 36 tall at (22,4), whose
    // radius of 10 rounds both ends, a U-shaped cradle from (14,26) to (50,26), a stem and a base
    // line.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x6f, 0xb8));
    p.drawRoundedRect(QRectF(22, 4, 20, 36), 10, 10);
    QPen stand(QColor(0x1d, 0x3d, 0x63), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(stand);
    p.setBrush(Qt::NoBrush);
    QPainterPath cradle;
    cradle.moveTo(14, 26);
    cradle.cubicTo(14, 52, 50, 52, 50, 26);
    p.drawPath(cradle);
    p.drawLine(QPointF(32, 47), QPointF(32, 58));
    p.drawLine(QPointF(22, 59), QPointF(42, 59));
    return QIcon(pixmap);
}

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The buttons of a set, the default (first) one first.
std::vector<std::pair<QMessageBox::StandardButton, MsgButton>> buttonSet(MsgButtons buttons)
{
    using B = QMessageBox;
    switch (buttons) {
    case MsgButtons::OK: return {{B::Ok, MsgButton::OK}};
    case MsgButtons::OKCancel: return {{B::Ok, MsgButton::OK}, {B::Cancel, MsgButton::Cancel}};
    case MsgButtons::YesNo: return {{B::Yes, MsgButton::Yes}, {B::No, MsgButton::No}};
    case MsgButtons::YesNoCancel:
        return {{B::Yes, MsgButton::Yes}, {B::No, MsgButton::No}, {B::Cancel, MsgButton::Cancel}};
    case MsgButtons::RetryCancel: return {{B::Retry, MsgButton::Retry}, {B::Cancel, MsgButton::Cancel}};
    }
    return {{B::Ok, MsgButton::OK}};
}

// "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*" as Qt's name filters. Qt reads the patterns from the last
// parentheses of each entry, and "*.*" there would hide files without a dot.
QStringList qtNameFilters(const QString& classic)
{
    QStringList out;
    const QStringList parts = classic.split(u'|');
    // Entries come in description|patterns pairs; a trailing description with no patterns after it
    // is dropped. "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*" gives "Wave Files (*.wav)" and
    // "All Files (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Classic patterns are separated by ';', Qt's by spaces, hence the split here and the join
        // below.
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed();
        // A description's own parenthesised patterns are cut off, so "All Files (*.*)" becomes
        // "All Files" before the real patterns are appended.
        if (description.endsWith(u')') && description.contains(u'('))
            description = description.left(description.lastIndexOf(u'(')).trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, patterns.join(u' '));
    }
    return out;
}

} // namespace

QtNotifier::QtNotifier(Trace& trace, Mode mode)
    : m_trace(trace)
    , m_mode(mode)
    , m_context(std::make_unique<QObject>())
{
}

QtNotifier::~QtNotifier() = default;

bool QtNotifier::addTrayIcon(const QString& tip)
{
    // Outside OnScreen nothing is shown, but presence, tip and trace line are still recorded.
    if (m_mode == Mode::OnScreen) {
        // The icon and its signal connection are made once. Later calls only change the tip.
        // m_context as the receiver ends the connection when it is destroyed.
        if (!m_tray) {
            m_tray = std::make_unique<QSystemTrayIcon>(microphoneIcon());
            QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_context.get(),
                [this](QSystemTrayIcon::ActivationReason reason) {
                    switch (reason) {
                    case QSystemTrayIcon::Trigger: activate(TrayActivation::Click); break;
                    case QSystemTrayIcon::DoubleClick: activate(TrayActivation::DoubleClick); break;
                    case QSystemTrayIcon::Context: activate(TrayActivation::RightClick); break;
                    // Other activation reasons, such as a middle click, reach no handler.
                    default: break;
                    }
                });
        }
        m_tray->setToolTip(tip);
        m_tray->show(); // shows up as soon as a tray host runs, even one that starts later
    }
    m_trayPresent = true;
    m_trayTip = tip;
    m_trace(QStringLiteral("tray add %1").arg(Trace::quote(tip)));
    return true;
}

bool QtNotifier::removeTrayIcon()
{
    // m_tray may be null here outside OnScreen; resetting it then does nothing.
    if (!m_trayPresent)
        return false;
    m_tray.reset();
    m_trayPresent = false;
    m_trayTip.clear();
    m_trace(QStringLiteral("tray remove"));
    return true;
}

void QtNotifier::setTrayHandler(std::function<void(TrayActivation)> handler)
{
    m_trayHandler = std::move(handler);
}

void QtNotifier::activate(TrayActivation how)
{
    // Activations after removeTrayIcon, or with no handler set, are dropped.
    if (!m_trayPresent || !m_trayHandler)
        return;
    // A copy lets the handler replace itself while it runs.
    const auto handler = m_trayHandler;
    handler(how);
}

MsgButton QtNotifier::messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons)
{
    // The set's first button is the answer when nothing is queued and nothing is shown.
    MsgButton answer = buttonSet(buttons).front().second;
    // Queued answers are used one per box, oldest first, in any mode, and are not checked against
    // the buttons offered.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    } else if (m_mode == Mode::OnScreen) {
        answer = showBox(icon, title, text, buttons);
    }
    // The trace records the answer, whichever of the three paths produced it.
    m_trace(messageBoxTraceLine(icon, title, text, answer));
    return answer;
}

MsgButton QtNotifier::showBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons)
{
    const auto set = buttonSet(buttons);
    MsgButton answer = set.front().second;
    // Sayo's messages break their lines with CR, as classic message boxes do; a Qt label breaks at LF.
    QString shown = text;
    // "\r\n" is replaced first so a CR LF pair gives one line break, not two: "a\r\nb\rc" becomes
    // "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(qtIcon(icon), title, shown);
    for (const auto& [standard, mine] : set)
        box.addButton(standard);
    box.setDefaultButton(set.front().first);
    box.exec();
    // Closing the box picks its escape button, which Qt chooses among the buttons.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const auto& [standard, mine] : set) {
        if (standard == clicked)
            answer = mine;
    }
    return answer;
}

std::optional<QString> QtNotifier::fileDialog(const FileDialogRequest& request)
{
    // Traced before any answer is taken; the chosen path is not part of the line.
    m_trace(fileDialogTraceLine(request));
    if (!m_fileAnswers.empty()) {
        const FileAnswer answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        // A queued answer either cancels or returns its path as given, without checking it.
        if (!answer.chosen)
            return std::nullopt;
        return answer.path;
    }
    if (m_mode == Mode::Scripted)
        return std::nullopt;
    return showFileDialog(request);
}

std::optional<QString> QtNotifier::showFileDialog(const FileDialogRequest& request)
{
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    QFileDialog dialog(nullptr, request.title);
    // Qt's own dialog: the same on every desktop, and it stays on top of Sayo's topmost windows.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open dialog with FileMustExist needs an existing file; a save dialog accepts any
    // name.
    dialog.setFileMode(
        save || !(request.flags & FileDialogRequest::FileMustExist) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt asks before overwriting only when the request carries OverwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & FileDialogRequest::OverwritePrompt));
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1 and is clamped: 0 selects the first filter, and 5 with two
        // filters selects the second.
        dialog.selectNameFilter(filters.value(std::clamp<int>(request.filterIndex, 1, filters.size()) - 1));
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // A cancelled dialog, or one that returns no file, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace sayo

#include "X11ErrorTrap.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include <unistd.h>

#include <X11/Xlib.h>

namespace sayo {

struct X11ErrorHandlers {
    // Function statics: a display may be opened during another file's static initialisation.
    static std::vector<X11ErrorTrap*>& traps() // innermost last
    {
        static std::vector<X11ErrorTrap*> list;
        return list;
    }
    static std::map<Display*, x11errors::OnLoss>& ours()
    {
        static std::map<Display*, x11errors::OnLoss> displays;
        return displays;
    }
    static inline XErrorHandler previousError = nullptr;
    static inline XIOErrorHandler previousIoError = nullptr;
    static inline bool installed = false;
    static std::function<void()>& beforeExit()
    {
        static std::function<void()> work;
        return work;
    }

    static int onError(Display* display, XErrorEvent* event)
    {
        bool trapped = false;
        for (X11ErrorTrap* trap : traps()) {
            if (trap->m_display == display && event->serial >= trap->m_firstSerial) {
                trapped = true;
                if (trap->m_error == 0)
                    trap->m_error = event->error_code;
            }
        }
        if (trapped || ours().count(display))
            return 0;
        return previousError ? previousError(display, event) : 0;
    }

    static int onIoError(Display* display)
    {
        const auto it = ours().find(display);
        if (it != ours().end() && it->second == x11errors::OnLoss::Survive)
            return 0;
        // Whatever Sayo changed outside the display (the speakers' mute) is put back first.
        if (std::function<void()> work = std::exchange(beforeExit(), {}))
            work();
        if (it == ours().end() && previousIoError)
            previousIoError(display);
        // The server is gone: nothing can be released there, and the GUI cannot go on without it.
        std::fputs("sayo: the X display was closed\n", stderr);
        _exit(1);
    }

    static void install()
    {
        if (installed)
            return;
        installed = true;
        previousError = XSetErrorHandler(&X11ErrorHandlers::onError);
        previousIoError = XSetIOErrorHandler(&X11ErrorHandlers::onIoError);
    }
};

namespace x11errors {

void adopt(Display* display, OnLoss onLoss)
{
    X11ErrorHandlers::install();
    X11ErrorHandlers::ours()[display] = onLoss;
}

void release(Display* display)
{
    X11ErrorHandlers::ours().erase(display);
}

void setBeforeExit(std::function<void()> work)
{
    X11ErrorHandlers::beforeExit() = std::move(work);
}

} // namespace x11errors

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
    , m_firstSerial(NextRequest(display))
{
    X11ErrorHandlers::install();
    X11ErrorHandlers::traps().push_back(this);
}

X11ErrorTrap::~X11ErrorTrap()
{
    std::erase(X11ErrorHandlers::traps(), this);
}

int X11ErrorTrap::finish()
{
    XSync(m_display, False);
    return m_error;
}

} // namespace sayo

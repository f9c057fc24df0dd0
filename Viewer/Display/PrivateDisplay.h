#ifndef QUARNO_PRIVATEDISPLAY_H
#define QUARNO_PRIVATEDISPLAY_H

// The X display the viewer renders in. Debian's VTK draws even an off-screen
// window through an X server, so a run needs one: the user's DISPLAY when it
// is set and answers, otherwise a private Xvfb that the run starts on a free
// display number and stops when it ends, whichever way it ends.
//
// Nothing here touches the process environment: the display is named to
// each render window through a connection of its own (DisplayConnection),
// so views may run on several threads of one process. A forked child that
// inherits a session leaves the server to the process that started it and
// starts its own.

#include <sys/types.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace quarno {

class PendingDisplay;

class DisplaySession {
public:
    // The display for one run: DISPLAY when it is set and opens, else a
    // private Xvfb. nullptr after one line on errors when neither works.
    static std::unique_ptr<DisplaySession> open(std::ostream& errors);

    ~DisplaySession();
    DisplaySession(const DisplaySession&) = delete;
    DisplaySession& operator=(const DisplaySession&) = delete;

    // The display name for XOpenDisplay (":3", or the user's DISPLAY).
    const std::string& name() const { return name_; }
    // True when this session started the server it names.
    bool isPrivate() const { return server_ > 0; }

private:
    friend class PendingDisplay;
    DisplaySession(std::string name, pid_t server);

    std::string name_;
    // Held open for the whole run: an X server resets when its last client
    // leaves, and turns away the next window while it does.
    void* keeper_ = nullptr;
    pid_t server_ = -1; // the private Xvfb, -1 for the user's display
    pid_t owner_ = -1;  // the process that started it
};

// A display made ready while the run does other work: start launches the
// private Xvfb (when DISPLAY does not answer) and returns at once, so the
// server starts up while the table is read and the first scene is built;
// wait takes it once it answers. A server that was started and never
// taken, or not handed on, is stopped when the object goes.
class PendingDisplay {
public:
    PendingDisplay() = default;
    ~PendingDisplay();
    PendingDisplay(const PendingDisplay&) = delete;
    PendingDisplay& operator=(const PendingDisplay&) = delete;

    // Begins getting the display, once; prints nothing (a failure is
    // reported by wait).
    void start();
    // The display (started here when start was not called), waiting for a
    // starting server to answer. nullptr when there is none: after one
    // line on errors the first time, silently on later calls.
    DisplaySession* wait(std::ostream& errors);
    // True once wait found no display.
    bool failed() const { return failed_; }
    // Stops the server of this run now (the object is as if new).
    void stop();

private:
    friend class DisplaySession;
    bool started_ = false;
    bool failed_ = false;
    std::unique_ptr<DisplaySession> session_;
    // A launched server that has not yet answered.
    pid_t server_ = -1;
    int numberPipe_ = -1;
    long long deadline_ = 0;
    pid_t owner_ = -1;
    std::string failure_; // why the launch failed, for wait to report
};

// One client connection to a display, for one render window: the window
// draws through it and it is closed after the window is gone.
class DisplayConnection {
public:
    DisplayConnection() = default;
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // False when the display does not answer.
    bool open(const std::string& name);
    void close();
    // The Xlib Display*, as VTK's SetDisplayId takes it.
    void* handle() const { return display_; }

private:
    void* display_ = nullptr;
};

} // namespace quarno

#endif

// A drag source that drops files onto an X window the way a file manager does,
// through the XDND handshake: Enter, Position, Status, Drop, the selection
// request for text/uri-list, Finished. xdotool cannot drag, so the window test
// uses this to deliver a real drop.
//
// Usage: xdnd_drop WINDOW_ID X Y PATH...   (X, Y inside the window)
// Exit status: 0 dropped and finished, 1 usage or display error, 2 refused, 3 timed out.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

namespace {

struct Atoms {
    // main fills this struct by position, so the order of the fields and the order of its
    // XInternAtom calls must stay the same.
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
};

std::string fileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type keeps c >> 4 within 0..15 for UTF-8 bytes above 127; a negative char would
    // index outside hex. Byte 0xE6 gives %E6.
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// With no event mask, the X server delivers the event to the client that created the target
// window. The flush matters on the refusal path, where main returns without closing the display
// and a message still in Xlib's buffer would be lost.
void sendClientMessage(Display* display, Window target, Atom type, const long (&data)[5])
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Answers the target's request for the dropped data.
void answerSelectionRequest(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms,
                            const std::string& uriList)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion failed. It stays for every target other than
    // text/uri-list, so such a request still gets an answer and the requestor need not wait for
    // one.
    reply.xselection.property = None;
    if (request.target == atoms.uriList) {
        // Old-style requestors name no property; by X convention the target atom then serves as
        // the property name.
        Atom property = request.property != None ? request.property : request.target;
        // The data has to be in place before the notify goes out, because the requestor reads the
        // property as soon as it is told. Format 8 makes the length a count of bytes.
        XChangeProperty(display, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
        reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv)
{
    // Five arguments are the program name, the window, X, Y and at least one path.
    if (argc < 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW_ID X Y PATH...\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xdnd_drop: cannot open the display\n");
        return 1;
    }
    // Base 0 accepts both decimal ids and the 0x form that X tools print.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    std::string uriList;
    // Each entry of a text/uri-list ends in CR LF, the last one included.
    for (int i = 4; i < argc; ++i)
        uriList += fileUri(argv[i]) + "\r\n";

    Atoms atoms{XInternAtom(display, "XdndAware", False),    XInternAtom(display, "XdndEnter", False),
                XInternAtom(display, "XdndPosition", False), XInternAtom(display, "XdndStatus", False),
                XInternAtom(display, "XdndDrop", False),     XInternAtom(display, "XdndFinished", False),
                XInternAtom(display, "XdndSelection", False), XInternAtom(display, "XdndActionCopy", False),
                XInternAtom(display, "text/uri-list", False)};

    // The target announces the protocol version it speaks.
    long version = 0;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* value = nullptr;
    // Asks for one 32-bit item. Xlib hands format 32 data back as an array of longs, which is why
    // the value is read as an Atom even where that has 64 bits.
    if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, XA_ATOM, &actualType, &actualFormat, &count,
                           &remaining, &value) == Success && value && count == 1) {
        version = static_cast<long>(*reinterpret_cast<Atom*>(value));
    }
    if (value)
        XFree(value);
    // A window without the property leaves version at 0 and is turned away here as well.
    if (version < 2) {
        std::fprintf(stderr, "xdnd_drop: window 0x%lx does not accept drops\n", target);
        return 2;
    }
    // Both sides use the lower of their versions, and 5 is the highest spoken here: a target
    // announcing 6 gets 5, one announcing 3 keeps 3.
    version = version > 5 ? 5 : version;

    // This window is not mapped. It identifies the drag source in each message and owns the
    // selection, so the target's replies and requests arrive on it.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Ownership has to be taken before the drop is announced, since the target fetches the file
    // list by asking the owner of this selection.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    // The position message carries root window coordinates, while X and Y were given relative to
    // the target.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);

    // The version sits in the top byte, 5 becoming 0x05000000. The lowest bit stays clear because
    // the offered types fit into the message itself; there is one, and two slots are left 0.
    sendClientMessage(display, target, atoms.enter,
                      {static_cast<long>(source), version << 24, static_cast<long>(atoms.uriList), 0, 0});
    // X goes into the upper 16 bits and Y into the lower: 300, 200 is packed as 0x012C00C8.
    sendClientMessage(display, target, atoms.position,
                      {static_cast<long>(source), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
                       static_cast<long>(atoms.actionCopy)});

    // A target may send several status messages. The step makes the first one decide, so that the
    // drop goes out once.
    enum class Step { AwaitStatus, AwaitFinished } step = Step::AwaitStatus;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue and would run past the deadline, so the loop polls
        // and sleeps 5 ms between looks.
        if (!XPending(display)) {
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // Answered in either step, because a target may want to look at the data before it accepts
        // the position.
        if (event.type == SelectionRequest) {
            answerSelectionRequest(display, event.xselectionrequest, atoms, uriList);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status
                   && step == Step::AwaitStatus) {
            // Bit 0 says whether the target would take a drop at this point. On a refusal the
            // leave message ends the drag on the target's side too.
            if (!(event.xclient.data.l[1] & 1)) {
                sendClientMessage(display, target, XInternAtom(display, "XdndLeave", False),
                                  {static_cast<long>(source), 0, 0, 0, 0});
                std::fprintf(stderr, "xdnd_drop: the window refused the drop\n");
                return 2;
            }
            sendClientMessage(display, target, atoms.drop, {static_cast<long>(source), 0, CurrentTime, 0, 0});
            step = Step::AwaitFinished;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            XDestroyWindow(display, source);
            XCloseDisplay(display);
            return 0;
        }
    }
    // Ten seconds have passed without the finished message, whether or not a status came before.
    std::fprintf(stderr, "xdnd_drop: no answer from window 0x%lx\n", target);
    return 3;
}

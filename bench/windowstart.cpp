// Starts a program and reports, from outside it, how long it took until its first top-level
// window of the given size was mapped, and how much memory its process tree holds a moment later.
//
//   kestrel-window-start WIDTH HEIGHT SETTLE_MS program [args...]
//   prints: start_ms=<ms> rss_kb=<kB>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Gives -1 when the process has gone, since its stat file then reads as empty. That never matches
// a tree member, as the tree holds only positive ids.
int parentOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The program name sits in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one: "42 (a) b) S 7" gives state S and parent 7.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    int parent = -1;
    std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent);
    return parent;
}

// A process that has ended, or has no VmRSS line, adds 0 to the sum.
long rssKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The process and all its descendants.
long treeRssKb(int root)
{
    std::set<int> tree{root};
    // /proc may list a child before its parent, so passes repeat until one adds nothing. With 10
    // as root, 90 its child and 50 a child of 90, a listing of 50 then 90 finds 90 in the first
    // pass and 50 in the second.
    for (bool grew = true; grew;) {
        grew = false;
        DIR *proc = opendir("/proc");
        while (dirent *entry = readdir(proc)) {
            // Names that are not numbers, such as "self", become 0 and are skipped.
            const int pid = std::atoi(entry->d_name);
            if (pid > 0 && !tree.count(pid) && tree.count(parentOf(pid))) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    long total = 0;
    for (int pid : tree)
        total += rssKb(pid);
    // Pages shared between processes count once for each of them.
    return total;
}

// Waits for the X server's answer; a window already destroyed gives a null reply, which counts as
// no match.
bool hasSize(xcb_connection_t *x, xcb_window_t window, int width, int height)
{
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    const bool match = g && g->width == width && g->height == height;
    std::free(g);
    return match;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SETTLE_MS program [args...]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int settleMs = std::atoi(argv[3]);

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Asks for map events of the root window's direct children. The flush below sends the request
    // before the program starts, so that an early window is not missed.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // Taken before the spawn, so process creation and loading are part of the figure.
    const auto started = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[4], nullptr, nullptr, argv + 4, environ) != 0) {
        std::perror("spawn");
        return 1;
    }

    double startMs = -1;
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (startMs < 0 && Clock::now() - started < std::chrono::seconds(30)) {
        // The 100 ms limit lets the loop notice an ended child or the 30 s deadline even when no
        // event comes.
        poll(&fd, 1, 100);
        // Drained until empty, because the geometry request can pull further events into xcb's own
        // queue, where poll() on the socket would not see them.
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            // The mask drops the bit that marks events sent by another client. Once a start time
            // is set, later maps are only freed.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && startMs < 0) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (hasSize(x, map->window, width, height))
                    startMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
            std::free(event);
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before its window appeared\n", argv[4]);
            return 1;
        }
    }
    if (startMs < 0) {
        std::fprintf(stderr, "no %dx%d window from %s\n", width, height, argv[4]);
        kill(child, SIGKILL);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    // Measured before the signal, while the tree is still alive.
    const long rss = treeRssKb(child);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    std::printf("start_ms=%.1f rss_kb=%ld\n", startMs, rss);
    return 0;
}

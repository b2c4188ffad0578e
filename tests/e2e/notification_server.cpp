// A notification service for the tests of --notify: it owns the service's
// name on the session bus it is started on, answers as the protocol asks,
// and writes every Notify call it is given, with the real time it came, as
// one line of the file named first. The second name is created once the
// name is owned.

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

FILE* calls = nullptr;
// Raised before each reply, so the first notification gets 1; the protocol keeps 0 for "replaces
// nothing".
std::uint32_t last_id = 0;

// The urgency of the hints, -1 when they give none.
int urgency_of(sd_bus_message* m) {
  int urgency = -1;
  // -2 stands for hints that cannot be read, apart from the -1 of hints without an urgency.
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return -2;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return -2;
    if (std::strcmp(key, "urgency") == 0) {
      std::uint8_t value = 0;
      // The protocol sends urgency as a byte, and a variant holding another type fails the read.
      if (sd_bus_message_read(m, "v", "y", &value) < 0) return -2;
      urgency = value;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      // The value has to be passed over even when the key is of no interest, because a container
      // can only be left once everything in it has been read.
      return -2;
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  return urgency;
}

// The message is read front to back, so the reads keep the order of the arguments: five plain
// values, the actions, the hints, the timeout. The clock is read first so that parsing does not
// delay the recorded time. A negative return makes sd-bus answer the caller with an error.
int notify(sd_bus_message* m, void*, sd_bus_error*) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const char* app = nullptr;
  std::uint32_t replaces = 0;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  int actions = 0;
  if ((r = sd_bus_message_enter_container(m, 'a', "s")) < 0) return r;
  const char* action = nullptr;
  while (sd_bus_message_read(m, "s", &action) > 0) ++actions;
  sd_bus_message_exit_container(m);
  const int urgency = urgency_of(m);
  std::int32_t expire = 0;
  if ((r = sd_bus_message_read(m, "i", &expire)) < 0) return r;
  // Seconds followed by milliseconds padded to three digits read as one number of milliseconds: 12
  // s and 5000000 ns give 12005.
  std::fprintf(calls, "%lld%03ld Notify %s|%u|%s|%s|%s|actions=%d|urgency=%d|expire=%d\n",
               static_cast<long long>(now.tv_sec), now.tv_nsec / 1000000, app, replaces, icon,
               summary, body, actions, urgency, expire);
  // The main loop ends only on an error, so a line left in the buffer might not reach the file
  // while a test is looking for it.
  std::fflush(calls);
  return sd_bus_reply_method_return(m, "u", ++last_id);
}

int capabilities(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "as", 1, "body");
}

int information(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "ssss", "recorder", "mekuri tests", "1", "1.2");
}

int close_notification(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

// sd-bus refuses a call whose arguments do not match the signature given here before the handler
// runs, so a change to a signature needs the same change in the handler's reads.
const sd_bus_vtable service[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", information, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CloseNotification", "u", "", close_notification, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

int fail(const char* what, int r) {
  std::fprintf(stderr, "notification_server: %s: %s\n", what, std::strerror(-r));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: notification_server CALLS READY\n");
    return 2;
  }
  calls = std::fopen(argv[1], "a");
  if (calls == nullptr) return fail("calls", -errno);
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) return fail("session bus", r);
  r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", service, nullptr);
  if (r < 0) return fail("object", r);
  // With no flags the request neither queues nor takes the name over, so it fails when another
  // service already owns it.
  r = sd_bus_request_name(bus, "org.freedesktop.Notifications", 0);
  if (r < 0) return fail("name", r);
  if (FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);
  for (;;) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) return fail("process", r);
    // A positive result means something was handled and more may be queued, so waiting is right
    // only after a 0.
    if (r > 0) continue;
    r = sd_bus_wait(bus, UINT64_MAX);
    if (r < 0 && r != -EINTR) return fail("wait", r);
  }
}

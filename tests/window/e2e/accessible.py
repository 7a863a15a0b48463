"""The program's controls found by their accessible names, through AT-SPI,
as a screen reader finds them: their screen rectangles, for real clicks.

A desktop's accessibility comes from its session: a session bus on which
"org.a11y.Bus" gives the address of the accessibility bus, and the
registry on that bus, where each program adds itself. Desktop() makes one
of its own for the drive: one private bus in `folder` (it serves as both),
our "org.a11y.Bus" on it (at-spi-bus-launcher would start a bus that lets
only its own user in, and the installed program runs as another), and
at-spi2-registryd. A Qt program started with its environment reports to
it (Qt reads the address from "org.a11y.Bus": given AT_SPI_BUS_ADDRESS
alone, Qt 6.4 connects but never adds itself to the registry).

    python3 accessible.py --serve SESSION_ADDRESS

serves "org.a11y.Bus" on that bus, with its own address, until killed.
"""

import os
import subprocess
import sys

from wait import STEP_TIMEOUT, wait_for

BUS_SERVICE = "org.a11y.Bus"
BUS_PATH = "/org/a11y/bus"
REGISTRY = "org.a11y.atspi.Registry"
REGISTRYD = "/usr/libexec/at-spi2-registryd"

# Every user may connect, unauthenticated: the installed program runs as a
# user of its own Debian root, unknown to this machine, and dbus-daemon
# refuses a user it cannot look up when it checks who connects. The bus's
# socket is in the drive's private runtime folder.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>ANONYMOUS</auth>
  <allow_anonymous/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

BUS_INTERFACES = """<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


def serve(address):
    """Owns "org.a11y.Bus" on the bus at `address` and answers that the
    accessibility bus is that same bus, accessibility on."""
    from gi.repository import Gio, GLib
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def call(_connection, _sender, _path, _interface, _method, _parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (address,)))

    def get_property(*_):
        return GLib.Variant("b", True)
    for interface in Gio.DBusNodeInfo.new_for_xml(BUS_INTERFACES).interfaces:
        connection.register_object(BUS_PATH, interface, call, get_property, None)
    Gio.bus_own_name_on_connection(connection, BUS_SERVICE, Gio.BusNameOwnerFlags.NONE,
                                   None, None)
    GLib.MainLoop().run()


def name_has_owner(address, name):
    from gi.repository import Gio, GLib
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    try:
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner",
                                     GLib.Variant("(s)", (name,)), None,
                                     Gio.DBusCallFlags.NONE, STEP_TIMEOUT * 1000, None)
        return reply.unpack()[0]
    finally:
        connection.close_sync(None)


class Desktop:
    """The session's bus, "org.a11y.Bus" and the registry, started in
    `folder` (which must exist); the environment of this process (hence of
    the programs it starts) names the bus while it runs."""

    NAMES = ("DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.saved = {name: os.environ.get(name) for name in self.NAMES}

    def __enter__(self):
        socket = os.path.join(self.folder, "bus")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % socket)
        self.log = open(os.path.join(self.folder, "bus.log"), "w")
        try:
            bus = self.start(["dbus-daemon", "--nofork", "--print-address=1",
                              "--config-file=" + config], stdout=subprocess.PIPE)
            address = bus.stdout.readline().decode().strip()
            if not address:
                raise AssertionError("the session bus did not start")
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
            os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            self.start([sys.executable, os.path.abspath(__file__), "--serve", address])
            wait_for(BUS_SERVICE, lambda: name_has_owner(address, BUS_SERVICE))
            self.start([REGISTRYD])
            wait_for("the accessibility registry", lambda: name_has_owner(address, REGISTRY))
        except AssertionError as error:
            self.__exit__()
            raise AssertionError("%s; they said:\n%s" % (error, self.logged())) from None
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            process.kill()
            process.wait()
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        self.log.close()

    def start(self, command, **options):
        options.setdefault("stdout", self.log)
        process = subprocess.Popen(command, stderr=self.log, **options)
        self.processes.append(process)
        return process

    def logged(self):
        with open(self.log.name) as f:
            return f.read()


class Controls:
    """The controls of the program with process id `pid`, by accessible
    name and role, as AT-SPI reports them on the Desktop's bus."""

    def __init__(self, pid):
        import pyatspi  # here: only the Linux drive needs it
        self.pyatspi = pyatspi
        self.pid = pid

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.get_process_id() == self.pid:
                return application
        return None

    def matching(self, application, name, role):
        found = []
        pending = [application]
        while pending:
            node = pending.pop()
            if node is None:
                continue
            if node.name == name and node.getRoleName() == role:
                found.append(node)
            pending.extend(node)
        return found

    def rectangle(self, name, role):
        """The screen rectangle (x, y, width, height) of the one control
        named `name` with the role `role` ("label", "push button"), once
        the program is on the registry and the control shows."""
        def shown():
            application = self.application()
            found = self.matching(application, name, role) if application else []
            if len(found) > 1:
                raise AssertionError("%d controls %r (%s)" % (len(found), name, role))
            if not found or not found[0].getState().contains(self.pyatspi.STATE_SHOWING):
                return None
            box = found[0].queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            return (box.x, box.y, box.width, box.height) if box.width > 0 < box.height else None
        return wait_for("the %s %r of process %d through AT-SPI" % (role, name, self.pid), shown)

if __name__ == "__main__":
    if sys.argv[1:2] == ["--serve"]:
        serve(sys.argv[2])

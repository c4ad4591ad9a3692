"""The build under test installed into a temporary prefix, as a package installs it."""

import configparser
import os
import shlex
import shutil
import subprocess
import tempfile


class Installation:
    """The build under test installed into a temporary prefix (cmake
    --install), as a package puts it on a system: the desktop entry and the
    program its Exec line starts."""

    def __init__(self, build_directory):
        self.prefix = tempfile.mkdtemp(prefix="mercavela-installed-")
        subprocess.run(["cmake", "--install", build_directory, "--prefix", self.prefix],
                       check=True, capture_output=True, timeout=120)
        applications = os.path.join(self.prefix, "share", "applications")
        [name] = os.listdir(applications)
        self.desktop_entry_path = os.path.join(applications, name)
        self.desktop_id = name.removesuffix(".desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str  # keys are case-sensitive
        entry.read(self.desktop_entry_path, encoding="utf-8")
        self.desktop_entry = entry["Desktop Entry"]

    def executable(self):
        """The installed program the desktop entry's Exec line starts."""
        command = shlex.split(self.desktop_entry["Exec"])[0]
        if os.path.isabs(command):
            # The entry names the program where this install put it.
            if os.path.commonpath([command, self.prefix]) != self.prefix:
                raise LookupError(f"Exec names {command!r}, outside the install at {self.prefix}")
            return command
        for directory, _, files in os.walk(self.prefix):
            path = os.path.join(directory, command)
            if command in files and os.access(path, os.X_OK):
                return path
        raise LookupError(f"no installed program {command!r} under {self.prefix}")

    def icons(self):
        """The installed application icon's pixel sizes and their PNG files,
        as {size: path}, from the desktop entry's Icon in the hicolor theme."""
        theme = os.path.join(self.prefix, "share", "icons", "hicolor")
        icons = {}
        for folder in os.listdir(theme):
            width, _, height = folder.partition("x")
            path = os.path.join(theme, folder, "apps", self.desktop_entry["Icon"] + ".png")
            if width.isdigit() and width == height and os.path.exists(path):
                icons[int(width)] = path
        return icons

    def remove(self):
        shutil.rmtree(self.prefix, ignore_errors=True)

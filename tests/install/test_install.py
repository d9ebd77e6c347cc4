"""The program as a user meets it once installed: `cmake --install` into a
staging folder (DESTDIR), then the installed programs run from there and find
their data and tools by themselves, and the files the desktop reads (launcher
entry, software-centre description, icons, manuals, completion) pass the
Debian tools that check them."""

import argparse
import glob
import gzip
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import desktop  # noqa: E402

APP = "velmo-audio-converter"
BUILD_DIR = SOURCE_DIR = VERSION = ""
STAGE = PREFIX = ""


def staged(*parts):
    return os.path.join(PREFIX, *parts)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def private_env(home):
    """An environment of a user of its own, without the build tree on PATH."""
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8", PATH="/usr/bin:/bin")


def ffprobe(path):
    result = run(["ffprobe", "-v", "error", "-of", "json", "-show_streams", "-show_format", path], check=True)
    return json.loads(result.stdout)


def setUpModule():
    global STAGE, PREFIX
    STAGE = tempfile.mkdtemp(prefix="velmo-install-")
    PREFIX = os.path.join(STAGE, "usr")
    result = run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=STAGE))
    if result.returncode != 0:
        raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)


def tearDownModule():
    shutil.rmtree(STAGE, ignore_errors=True)


class Layout(unittest.TestCase):
    def test_files_lie_by_the_file_system_hierarchy(self):
        expected = [
            "bin/velmo-audio-converter", "bin/velmo-convert",
            "libexec/velmo-audio-converter/coverstamp",
            "share/velmo-audio-converter/langcodes.dat",
            "share/velmo-audio-converter/profiles/profiles.dat",
            "share/applications/velmo-audio-converter.desktop",
            "share/metainfo/org.velmoaudio.AudioConverter.metainfo.xml",
            "share/icons/hicolor/scalable/apps/velmo-audio-converter.svg",
            "share/icons/hicolor/48x48/apps/velmo-audio-converter.png",
            "share/man/man1/velmo-convert.1.gz", "share/man/man1/velmo-audio-converter.1.gz",
            "share/bash-completion/completions/velmo-convert",
        ]
        for path in expected:
            self.assertTrue(os.path.isfile(staged(path)), path + " is not installed")
        for program in ("bin/velmo-audio-converter", "bin/velmo-convert",
                        "libexec/velmo-audio-converter/coverstamp"):
            self.assertTrue(os.access(staged(program), os.X_OK), program + " cannot be run")
        # Nothing else lands in bin/ (no tests, no benchmarks), and the program's
        # data comes with every preset that profiles.dat names.
        self.assertEqual(sorted(os.listdir(staged("bin"))), ["velmo-audio-converter", "velmo-convert"])
        profiles = staged("share/velmo-audio-converter/profiles")
        with open(os.path.join(profiles, "profiles.dat"), encoding="utf-8") as listed:
            for name in filter(None, (line.strip() for line in listed)):
                self.assertTrue(os.path.isfile(os.path.join(profiles, name)), name + " is not installed")

    def test_every_icon_size_is_the_size_it_claims(self):
        sizes = glob.glob(staged("share/icons/hicolor/*x*/apps/velmo-audio-converter.png"))
        self.assertGreaterEqual(len(sizes), 5)
        for path in sizes:
            folder = os.path.basename(os.path.dirname(os.path.dirname(path)))
            with open(path, "rb") as png:
                header = png.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n", path)
            width, height = int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
            self.assertEqual(f"{width}x{height}", folder, path)


class DesktopFiles(unittest.TestCase):
    def test_desktop_entry_is_valid(self):
        entry = staged("share/applications", APP + ".desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry, encoding="utf-8") as text:
            fields = dict(line.rstrip("\n").split("=", 1) for line in text if "=" in line)
        self.assertEqual(fields["Exec"], APP + " %F")
        self.assertEqual(fields["GenericName"], "Audio Converter")
        self.assertEqual(fields["Categories"], "AudioVideo;Audio;")
        self.assertTrue(os.path.isfile(staged("share/icons/hicolor/scalable/apps", fields["Icon"] + ".svg")))

    def test_metainfo_is_valid_and_names_what_exists(self):
        metainfo = staged("share/metainfo/org.velmoaudio.AudioConverter.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--no-color", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(metainfo, encoding="utf-8") as text:
            xml = text.read()
        self.assertIn(f'<launchable type="desktop-id">{APP}.desktop</launchable>', xml)
        # It shows only screenshots the repository keeps, and every one at the top of
        # docs/screenshots (its sub-folders hold pictures for the README as well).
        folder = os.path.join(SOURCE_DIR, "docs", "screenshots")
        images = re.findall(r"<image>[^<]*/screenshots/([^<]+)</image>", xml)
        missing = [image for image in images if not os.path.isfile(os.path.join(folder, image))]
        self.assertEqual(missing, [], "shown in the metainfo but not in docs/screenshots")
        unshown = sorted(set(name for name in os.listdir(folder) if name.endswith(".png")) - set(images))
        self.assertEqual(unshown, [], "in docs/screenshots but not shown in the metainfo")
        # It describes the release being built.
        self.assertIn(f'<release version="{VERSION}"', xml)

    def test_manuals_render_without_warnings_and_name_every_option(self):
        options = set(re.findall(r"--[a-z][a-z-]+", run([staged("bin/velmo-convert"), "--help"]).stdout))
        self.assertIn("--format", options)
        for page in ("velmo-convert.1.gz", "velmo-audio-converter.1.gz"):
            path = staged("share/man/man1", page)
            result = run(["man", "--warnings", "-E", "UTF-8", "-l", path],
                         env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual((result.returncode, result.stderr), (0, ""), page)
            self.assertIn("SYNOPSIS", result.stdout)
        # Looked up in the source, where no line break hyphenates a long option.
        with gzip.open(staged("share/man/man1/velmo-convert.1.gz"), "rt", encoding="utf-8") as source:
            roff = source.read().replace("\\-", "-")
        missing = sorted(option for option in options if not re.search(re.escape(option) + r"(?![a-z-])", roff))
        self.assertEqual(missing, [], "options missing from the manual")


class Completion(unittest.TestCase):
    def complete(self, *words):
        """The candidates bash offers for the last word of `velmo-convert WORDS`,
        each word as typed (with its quotes and backslashes)."""
        line = " ".join(("velmo-convert",) + words)
        quoted = " ".join(shlex.quote(word) for word in ("velmo-convert",) + words)
        script = f"""
            source /usr/share/bash-completion/bash_completion
            source {shlex.quote(staged('share/bash-completion/completions/velmo-convert'))}
            COMP_LINE={shlex.quote(line)}; COMP_POINT=${{#COMP_LINE}}
            COMP_WORDS=({quoted}); COMP_CWORD={len(words)}
            _velmo_convert {shlex.quote(staged('bin/velmo-convert'))} {shlex.quote(words[-1])} \
                {shlex.quote(words[-2] if len(words) > 1 else 'velmo-convert')}
            printf '%s\\n' "${{COMPREPLY[@]}}"
        """
        result = run(["bash", "-c", script], env=private_env(tempfile.mkdtemp(dir=STAGE)))
        self.assertEqual(result.returncode, 0, result.stderr)
        return [word for word in result.stdout.split("\n") if word]

    def test_every_option_completes(self):
        options = set(re.findall(r"--[a-z][a-z-]+", run([staged("bin/velmo-convert"), "--help"]).stdout))
        self.assertEqual(set(self.complete("--")), options)

    def test_values_complete(self):
        self.assertEqual(self.complete("-f", "o"), ["ogg", "opus"])
        self.assertEqual(self.complete("--overwrite", "s"), ["skip"])
        self.assertEqual(self.complete("-d", ""), ["original", "16", "24"])

    def test_preset_titles_come_from_the_installed_program(self):
        self.assertEqual(self.complete("-p", "Opus\\ 6"), ["Opus\\ 64\\ kbps\\ VBR"])
        self.assertEqual(self.complete("-p", '"Opus 6'), ['"Opus 64 kbps VBR"'])


class InstalledPrograms(unittest.TestCase):
    def test_velmo_convert_converts_with_a_preset_and_carries_the_cover(self):
        home = tempfile.mkdtemp(dir=STAGE)
        source = os.path.join(home, "Evening tone.flac")
        picture = os.path.join(home, "cover.png")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=size=64x64", "-frames:v", "1", picture], check=True)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2", "-i", picture, "-map", "0", "-map", "1",
                        "-c:a", "flac", "-c:v", "png", "-disposition:v", "attached_pic",
                        "-metadata", "title=Evening tone", source], check=True)
        output = os.path.join(home, "out")
        # Ogg refuses pictures from ffmpeg: only the installed cover-art tool puts one there.
        result = run([staged("bin/velmo-convert"), "-p", "Opus 64 kbps VBR", "-o", output,
                      "--cover-art", "--no-folder-structure", source], env=private_env(home))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        converted = os.path.join(output, "Opus", "Evening tone.opus")
        facts = ffprobe(converted)
        codecs = [stream["codec_name"] for stream in facts["streams"]]
        self.assertEqual(codecs[0], "opus")
        self.assertTrue(any(stream.get("disposition", {}).get("attached_pic") for stream in facts["streams"]),
                        f"no cover picture in {converted}: {codecs}")
        tags = {key.lower(): value for key, value in facts["format"].get("tags", {}).items()}
        tags.update({key.lower(): value for key, value in facts["streams"][0].get("tags", {}).items()})
        self.assertEqual(tags.get("title"), "Evening tone")

    def test_velmo_convert_lists_the_built_in_presets(self):
        result = run([staged("bin/velmo-convert"), "--list-presets"], env=private_env(tempfile.mkdtemp(dir=STAGE)))
        self.assertEqual(result.returncode, 0, result.stderr)
        titles = [line[4:] for line in result.stdout.splitlines() if line.startswith("  - ")]
        self.assertEqual(len(titles), 22, result.stdout)

    def test_desktop_program_starts_and_loads_its_data(self):
        home = tempfile.mkdtemp(dir=STAGE)
        env = private_env(home)
        # The window opens on the format the user chose last time: Opus, fourth in the list.
        data_folder = os.path.join(env["XDG_CONFIG_HOME"], "VelmoAudio")
        os.makedirs(data_folder)
        with open(os.path.join(data_folder, "settings.ini"), "w", encoding="utf-8") as ini:
            ini.write("[general]\nformat=3\n")
        program = desktop.Program(staged("bin", APP), home=home)
        try:
            presets = desktop.wait_for("the Opus presets", lambda: list_entries(
                desktop.find_labelled(program.frame, "combo box", "Preset:")))
            desktop.menu_command(program, "Edit", "Settings")
            settings = program.wait_window("Settings")
            languages = desktop.wait_for("the language codes", lambda: list_entries(
                desktop.find_labelled(settings, "combo box", "Audio stream language:")))
        finally:
            program.process.terminate()
            program.end()
        # What the installed share/ folder holds, not what the build tree has.
        profiles = staged("share/velmo-audio-converter/profiles")
        opus_titles = set()
        for path in glob.glob(os.path.join(profiles, "*.prf")):
            with open(path, encoding="utf-8") as preset:
                fields = dict(line.strip().split("=", 1) for line in preset if "=" in line)
            if fields.get("Codec") == "3":
                opus_titles.add(fields["Title"])
        self.assertTrue(opus_titles)
        self.assertEqual(set(presets), opus_titles)
        with open(staged("share/velmo-audio-converter/langcodes.dat"), encoding="utf-8") as codes:
            self.assertEqual(languages, [line.strip() for line in codes if line.strip()])
        logs = glob.glob(os.path.join(data_folder, "*_all.nxlog"))
        self.assertEqual(len(logs), 1)
        with open(logs[0], encoding="utf-8") as log:
            text = log.read()
        self.assertIn("Program profiles path: " + profiles, text)


def list_entries(combo):
    return [item.name for item in desktop.find_all(combo, "list item")] if combo else []


def main():
    global BUILD_DIR, SOURCE_DIR, VERSION
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--version", required=True, help="the release, such as 1.1.0")
    options, rest = parser.parse_known_args()
    BUILD_DIR, SOURCE_DIR = os.path.abspath(options.build_dir), os.path.abspath(options.source_dir)
    VERSION = options.version
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

"""The desktop program end to end, as a user of a screen reader would meet it:
started with files, more added through "Add Folder", the rows read back, "File
Info" and the stream choice opened from the list's menu, a format and a preset
chosen with the keyboard, "Convert" until the notification, and "Exit"."""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

import desktop

KEY_DOWN, KEY_RETURN, KEY_MENU = 0xFF54, 0xFF0D, 0xFF67
WAV_FORMAT = 7  # the format list's last entry


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def list_menu_command(table, row, position):
    """Clicks the row and chooses an entry of the list's right-click menu with
    the keyboard (menu key, arrows, Return), as the menu opens at the list."""
    desktop.select_row(table, row)
    desktop.key(KEY_MENU)
    time.sleep(0.3)
    for _ in range(position):
        desktop.key(KEY_DOWN)
    desktop.key(KEY_RETURN)


def audio_stream(path):
    """ffprobe's facts about the file's first audio stream."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_streams",
                             "-of", "json", path], capture_output=True, text=True, check=True)
    streams = json.loads(result.stdout)["streams"]
    return streams[0] if streams else {}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options = parser.parse_args()

    home = tempfile.mkdtemp(prefix="velmo-e2e-")
    music = os.path.join(home, "My Music")
    album = os.path.join(music, "Album, live")
    os.makedirs(album)
    tone = os.path.join(music, "Morning Tone.flac")
    desktop.make_tone(tone, 2)
    streams = os.path.join(music, "two streams.mka")
    desktop.subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1",
         "-f", "lavfi", "-i", "sine=frequency=880:duration=3:sample_rate=48000", "-map", "0", "-map", "1",
         "-c:a:0", "libmp3lame", "-c:a:1", "flac", "-metadata:s:a:0", "language=eng",
         "-metadata:s:a:1", "language=ger", streams], check=True)
    in_album = [os.path.join(album, "01 a.flac"), os.path.join(album, "02 b.ogg")]
    desktop.make_tone(in_album[0], 1)
    desktop.make_tone(in_album[1], 1, extra=["-c:a", "libvorbis"])
    with open(os.path.join(album, "notes.txt"), "w") as notes:
        notes.write("not audio\n")

    converted = os.path.join(home, "Converted")
    settings = os.path.join(home, "config", "VelmoAudio")
    os.makedirs(settings)
    with open(os.path.join(settings, "settings.ini"), "w", encoding="utf-8") as ini:
        ini.write(f"[General]\nOutputFolder={converted}\n[Encode]\nCPU=2\n")

    program = desktop.Program(options.program, [tone, streams], home=home)
    try:
        table = desktop.find(program.frame, "table", "File List")
        check(table is not None, "the file list is in the accessibility tree")
        desktop.wait_for("the two arguments in the list", lambda: len(desktop.table_rows(table)) == 2)
        program.wait_gone("Progress")
        rows = desktop.table_rows(table)
        check(rows[0][0] == tone and rows[1][0] == streams, f"rows in argument order: {rows}")
        check(rows[0][1].startswith("0, flac, ") and rows[0][2] == "00:00:02" and rows[0][3] == "Ready",
              f"first row: {rows[0]}")
        # Matroska keeps no length per stream: the file's length stands for both.
        check(rows[1][1].startswith("0, mp3, ") and rows[1][2] == "00:00:03", f"second row: {rows[1]}")
        summary = desktop.find(program.frame, "label", "2 files, 00:00:05 in length")
        check(summary is not None, "the summary under the list")

        # "Add Folder": the folder's own media files; the text file is left out silently.
        desktop.menu_command(program, "File", "Add Folder")
        chooser = program.wait_window("Select Directory")
        field = desktop.wait_for("the folder field", lambda: [
            node for node in desktop.find_all(chooser, "text", showing=True)
            if node.getState().contains(pyatspi.STATE_EDITABLE)][0])
        desktop.set_text(field, album)
        desktop.press(desktop.find(chooser, "push button", "Select"))
        desktop.wait_for("the album in the list", lambda: len(desktop.table_rows(table)) == 4)
        program.wait_gone("Progress")
        rows = desktop.table_rows(table)
        check(sorted(row[0] for row in rows[2:]) == in_album, f"the album's files: {rows[2:]}")
        check(desktop.find(program.frame, "label", "4 files, 00:00:07 in length") is not None, "summary of four")
        check(program.window("Program Log") is None, "no failure, no log window")

        # "File Info" (the list menu's fourth entry): ffprobe's sections and keys.
        list_menu_command(table, 0, 4)
        info = program.wait_window("File Information")
        info_list = desktop.find(info, "tree", "File Information")
        info_rows = desktop.wait_for("the file information rows", lambda: desktop.table_rows(info_list))
        keys = [row[0] for row in info_rows]
        check(keys[0] == "streams.stream.0", f"first section: {keys[:3]}")
        check(["     codec_name", "flac"] in info_rows, "the codec row")
        check("format" in keys, "the container section")
        desktop.press(desktop.find(info, "push button", "Ok"))
        program.wait_gone("File Information")

        # "Select Audio Stream" (second entry) on the two-stream file; "Cancel" keeps it.
        list_menu_command(table, 1, 2)
        chooser = program.wait_window("Select Audio Stream")
        combo = desktop.find(chooser, "combo box")
        entries = [item.name for item in desktop.find_all(combo, "list item")]
        check(len(entries) == 2 and entries[0].startswith("ENG, mp3, 44100 Hz, ")
              and entries[1].startswith("GER, flac, 48000 Hz, "), f"stream entries: {entries}")
        desktop.press(desktop.find(chooser, "push button", "Cancel"))
        program.wait_gone("Select Audio Stream")

        # WAV with its second preset (24-bit, 48 kHz), both chosen with the keyboard.
        column = desktop.find(program.frame, "label", "Format:").parent
        desktop.choose_entry(desktop.find_labelled(column, "combo box", "Format:"), WAV_FORMAT)
        presets = desktop.find_labelled(column, "combo box", "Preset:")
        desktop.wait_for("the WAV presets", lambda: presets.name == "WAV 16-bit 44.1 kHz", 10)
        desktop.choose_entry(presets, 1)
        wav_page = desktop.find(column, "filler", "Wav")
        desktop.wait_for("the preset's bit depth on the page", lambda: presets.name == "WAV 24-bit 48 kHz"
                         and desktop.find_labelled(wav_page, "combo box", "Bit Depth:").name == "24", 10)
        desktop.press(desktop.find(program.frame, "push button", "Convert"))
        popup = desktop.wait_for("the notification", lambda: program.window("Notification"), 120)
        texts = [label.name for label in desktop.find_all(popup, "label") if label.name]
        check(texts == ["Convertion is finished successfully."], f"notification: {texts}")
        rows = desktop.table_rows(table)
        check(all(row[3] == "Done" for row in rows), f"row states after the run: {[row[3] for row in rows]}")
        outputs = sorted(glob.glob(os.path.join(converted, "**", "*.wav"), recursive=True))
        check(sorted(os.path.basename(path) for path in outputs)
              == ["01 a.wav", "02 b.wav", "Morning Tone.wav", "two streams.wav"], f"outputs: {outputs}")
        for path in outputs:
            stream = audio_stream(path)
            check(stream.get("codec_name") == "pcm_s24le" and stream.get("sample_rate") == "48000",
                  f"{path}: {stream.get('codec_name')}, {stream.get('sample_rate')} Hz")

        # A run slowed down by custom parameters from "Advanced Encoding Settings",
        # stopped through the accessibility tree: the press returns at once, the
        # question comes, and the unfinished files leave nothing behind.
        desktop.press(desktop.find(column, "push button", "Advanced Encoding Settings"))
        advanced = program.wait_window("Advanced Settings")
        desktop.set_text(desktop.find(advanced, "text", "Custom ffmpeg parameters"),
                         "-af arealtime=speed=0.25")
        desktop.press(desktop.find(advanced, "push button", "Save"))
        program.wait_gone("Advanced Settings")
        desktop.press(desktop.find(program.frame, "push button", "Convert"))
        desktop.wait_for("a file converting", lambda: any("%" in row[3] for row in desktop.table_rows(table)))
        desktop.press(desktop.find(program.frame, "push button", "Stop"))
        question = program.wait_window("Stop")
        desktop.press(desktop.find(question, "push button", "Yes"))
        desktop.wait_for('"Convert" back',
                         lambda: desktop.find(program.frame, "push button", "Convert", showing=True))
        states = [row[3] for row in desktop.table_rows(table)]
        check(states == ["Stopped by user", "Stopped by user", "Ready", "Ready"],
              f"row states after Stop: {states}")
        left = sorted(os.path.relpath(os.path.join(folder, name), converted)
                      for folder, _, names in os.walk(converted) for name in names)
        check(left == sorted(os.path.relpath(path, converted) for path in outputs), f"files after Stop: {left}")

        desktop.menu_command(program, "File", "Exit")
        status = program.end()
        check(status == 0, f"exit status {status}")
    finally:
        if program.process.poll() is None:
            program.process.kill()

    # A settings folder that cannot be made: the fatal message, then the end.
    blocked = os.path.join(home, "not a folder")
    with open(blocked, "w") as blocker:
        blocker.write("a file where the settings folder should go\n")
    program = desktop.Program(options.program, home=home, config=blocked, main_window=False)
    try:
        box = program.wait_window("Fatal Error")
        check(any("Unable to create appdata folder." in desktop.text_of(label)
                  for label in desktop.find_all(box, "label")), "the fatal message")
        desktop.press(desktop.find(box, "push button", "OK"))
        status = program.end()
        check(status != 0, f"exit status after the fatal message: {status}")
    finally:
        if program.process.poll() is None:
            program.process.kill()
    print("desktop program end to end: passed")


if __name__ == "__main__":
    try:
        main()
    except (AssertionError, desktop.Timeout) as failure:
        print("FAILED:", failure, file=sys.stderr)
        sys.exit(1)

"""Makes the screenshots of converting into the folder given: each format's page
of the encoding settings column with the format's second preset chosen
(page-<format>.png) and the main window during a run (run.png), taken from a
private X server. Formats and presets are chosen with the keyboard, "Convert"
and "Stop" are pressed through the accessibility tree."""

import argparse
import os
import tempfile
import time

import desktop

PAGES = ["Mp3", "AAC", "Ogg", "Opus", "WMA", "FLAC", "ALAC", "Wav"]


def choose_format(column, index):
    """Moves the format list to the entry with the keyboard, as a user does."""
    desktop.choose_entry(desktop.find_labelled(column, "combo box", "Format:"), index)
    return desktop.wait_for(f"the page {PAGES[index]}",
                            lambda: desktop.find(column, "filler", PAGES[index], showing=True))


def choose_preset(column, position):
    """Chooses a preset of the format's list with the keyboard, so that the page shows it."""
    presets = desktop.find_labelled(column, "combo box", "Preset:")
    wanted = desktop.find_all(presets, "list item")[position].name
    desktop.choose_entry(presets, position)
    desktop.wait_for(f'the preset "{wanted}"', lambda: presets.name == wanted)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--output-folder", required=True)
    options = parser.parse_args()
    os.makedirs(options.output_folder, exist_ok=True)

    home = tempfile.mkdtemp(prefix="velmo-screenshot-")
    music = os.path.join(home, "Music", "Evening Recital")
    os.makedirs(music)
    files = []
    # Long enough that two files are still converting when the picture is taken;
    # the short first one is done by then, so the counters and the estimate show.
    for number, (title, seconds, frequency) in enumerate([
            ("Prelude in A", 40, 440), ("Nocturne", 1150, 330), ("Étude for Strings", 980, 523),
            ("Finale (live)", 1270, 392), ("Encore", 860, 294)], start=1):
        path = os.path.join(music, f"{number:02d} {title}.flac")
        desktop.make_tone(path, seconds, frequency, ["-ac", "2"])
        files.append(path)
    settings = os.path.join(home, "config", "VelmoAudio")
    os.makedirs(settings)
    with open(os.path.join(settings, "settings.ini"), "w", encoding="utf-8") as ini:
        ini.write(f"[General]\nOutputFolder={os.path.join(home, 'Converted')}\n[Encode]\nCPU=2\n")

    program = desktop.Program(options.program, files, home=home)
    try:
        table = desktop.find(program.frame, None, "File List")
        desktop.wait_for("the files in the list", lambda: len(desktop.table_rows(table)) == len(files))
        program.wait_gone("Progress")
        column = desktop.find(program.frame, "label", "Format:").parent
        for index, page in enumerate(PAGES):
            choose_format(column, index)
            # The second preset of each format: the page shows what a preset sets.
            choose_preset(column, 1)
            desktop.grab(column, os.path.join(options.output_folder, f"page-{page.lower()}.png"))

        choose_format(column, 0)
        choose_preset(column, 3)  # MP3 192 kbps CBR
        desktop.press(desktop.find(program.frame, "push button", "Convert"))
        desktop.wait_for("the first file done and two converting", lambda: (
            lambda rows: rows[0][3] == "Done" and sum("%" in row[3] for row in rows) == 2)(
                desktop.table_rows(table)), timeout=60)
        time.sleep(3)  # the graph and the speed fill in
        desktop.grab(program.frame, os.path.join(options.output_folder, "run.png"))

        desktop.press(desktop.find(program.frame, "push button", "Stop"))
        question = program.wait_window("Stop")
        desktop.press(desktop.find(question, "push button", "&Yes") or desktop.find(question, "push button", "Yes"))
        desktop.wait_for("the run to stop",
                         lambda: desktop.find(program.frame, "push button", "Convert", showing=True))
    finally:
        program.process.terminate()
        program.end()


if __name__ == "__main__":
    main()

#pragma once

#include "model/CodecPanelPositions.h"
#include "model/RunSettings.h"

#include <QWidget>
#include <array>
#include <optional>

class ArtworkBox;
class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The controls of one format's page; the ones the format does not have are null.
struct CodecPageControls {
    QComboBox* method = nullptr;
    QComboBox* bitrate = nullptr; // editable: a typed rate is taken as shown
    QComboBox* quality = nullptr; // FLAC: the compression level
    QComboBox* sampleRate = nullptr;
    QComboBox* channel = nullptr;
    QComboBox* bitDepth = nullptr;
    QCheckBox* oggManaged = nullptr; // "Managed bitrate mode"
    QCheckBox* opusVbr = nullptr;    // "Do VBR encoding"
};

// The encoding settings column: "Format:", "Preset:" with its add button, one
// page of codec lists per format (the format list alone switches them), the
// "Advanced Encoding Settings" button, the selected file's cover picture and
// "When Done:". Its lists are filled from the codec table; what they show is a
// CodecPanelPositions, and the run's profile comes from the one builder the
// command-line program uses too.
class EncodingPanel : public QWidget {
    Q_OBJECT
public:
    EncodingPanel(const CodecTable& table, const QString& coverArtPlaceholderPath, QWidget* parent = nullptr);
    ~EncodingPanel() override;

    CodecPanelPositions positions() const;
    // Shows the positions (a position outside its list leaves the list without a
    // selection) and applies the method lists' enabling rules. The format's
    // change signal is not sent: only the user's choice of a format reloads presets.
    void setPositions(const CodecPanelPositions& positions);
    OutputCodec format() const;
    // The bit rate as shown in the chosen format's editable list, when it has one and it is not empty.
    std::optional<QString> typedBitrate() const;
    EncodingProfile encodingProfile() const;

    PostEncodeAction postEncodeAction() const;
    // Shows the choice without the change signal (the settings window hands its choice over so).
    void setPostEncodeAction(PostEncodeAction action);

    // During a run every control but "When Done:" is disabled.
    void setConverting(bool converting);

    QComboBox* formatList() const { return m_formatList; }
    QComboBox* presetList() const { return m_presetList; }
    QToolButton* addPresetButton() const { return m_addPresetButton; }
    QPushButton* advancedSettingsButton() const { return m_advancedButton; }
    QComboBox* postEncodeList() const { return m_postEncodeList; }
    ArtworkBox* artwork() const { return m_artwork; }
    const CodecPageControls& page(OutputCodec codec) const { return m_pages[ordinal(codec)]; }
    // The page on show, as the format list's position.
    int currentPage() const;

signals:
    // The user chose a format (also the one already chosen).
    void formatChosen(OutputCodec codec);
    // The user changed "When Done:".
    void postEncodeActionChosen(PostEncodeAction action);
    void advancedSettingsRequested();

private:
    QWidget* makePage(const CodecCapabilities& codec);
    void applyEnablingRules();

    const CodecTable& m_table;
    CodecPanelPositions m_defaults;
    std::array<CodecPageControls, OutputCodecCount> m_pages{};
    QComboBox* m_formatList;
    QComboBox* m_presetList;
    QToolButton* m_addPresetButton;
    QStackedWidget* m_pageStack;
    QPushButton* m_advancedButton;
    ArtworkBox* m_artwork;
    QComboBox* m_postEncodeList;
};

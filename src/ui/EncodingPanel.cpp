/*
 * Builds the codec settings column: format and preset lists, one stacked page of controls for each
 * codec in the table, an advanced-settings button, the cover picture and the "When Done:" list.
 * The format's position picks the page. Each codec's controls live in m_pages, indexed by codec
 * ordinal, and are null where the codec lacks them. positions() and setPositions() translate
 * between these controls and a CodecPanelPositions record. encodingProfile() turns that record,
 * plus any typed bit rate, into a profile. User choices leave through the signals connected in the
 * constructor.
 */
#include "ui/EncodingPanel.h"

#include "model/EncodingProfileBuilder.h"
#include "ui/ArtworkBox.h"
#include "ui/ElidingComboBox.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page names, also the pages' accessible names.
QString pageName(OutputCodec codec) {
    static const QStringList names = {QStringLiteral("Mp3"),  QStringLiteral("AAC"), QStringLiteral("Ogg"),
                                      QStringLiteral("Opus"), QStringLiteral("WMA"), QStringLiteral("FLAC"),
                                      QStringLiteral("ALAC"), QStringLiteral("Wav")};
    // QStringList::value returns an empty string for an ordinal past the list.
    return names.value(ordinal(codec));
}

// A list with its caption; the caption without its colon names it for screen readers.
QComboBox* addList(QFormLayout* form, const QString& caption, const QStringList& items,
                   const QString& objectName) {
    auto* list = new QComboBox;
    list->addItems(items);
    list->setObjectName(objectName);
    // chopped(1) drops the last character, and every caption passed here ends in a colon:
    // "Bitrate:" names the list "Bitrate".
    list->setAccessibleName(caption.chopped(1));
    form->addRow(caption, list);
    return list;
}

QCheckBox* addCheckBox(QFormLayout* form, const QString& caption, const QString& objectName) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(objectName);
    box->setAccessibleName(caption);
    // A row without a caption: the box carries its own text across the full width.
    form->addRow(box);
    return box;
}

// A position the list holds, else -1: the list shows no selection.
int checkedPosition(const QComboBox* list, int position) {
    // For example, a stored 5 on a four-item list gives -1.
    return position >= 0 && position < list->count() ? position : -1;
}

void select(QComboBox* list, int position) {
    // Null lists are skipped, since a page holds only the controls its codec has.
    if (list)
        list->setCurrentIndex(checkedPosition(list, position));
}

int positionOf(const QComboBox* list, int fallback) {
    // A missing control hands back the fallback, which positions() takes from the defaults.
    return list ? list->currentIndex() : fallback;
}

} // namespace

EncodingPanel::EncodingPanel(const CodecTable& table, const QString& coverArtPlaceholderPath, QWidget* parent)
    : QWidget(parent), m_table(table), m_defaults(defaultPanelPositions(table)) {
    setAccessibleName(QStringLiteral("Encoding Settings"));

    auto* top = new QFormLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_formatList = new ElidingComboBox;
    m_formatList->setObjectName(QStringLiteral("formatList"));
    m_formatList->setAccessibleName(QStringLiteral("Format"));
    m_formatList->addItems(formatListTexts());
    // Some format texts are longer than the column is wide: the closed list
    // ends them with "…", the open list shows them whole.
    m_formatList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_formatList->setMinimumContentsLength(10);
    // The open list is widened to fit its longest text plus a margin, while the closed box stays
    // narrow.
    m_formatList->view()->setMinimumWidth(m_formatList->view()->sizeHintForColumn(0) + 8);
    top->addRow(QStringLiteral("Format:"), m_formatList);

    m_presetList = new ElidingComboBox;
    m_presetList->setObjectName(QStringLiteral("presetList"));
    m_presetList->setAccessibleName(QStringLiteral("Preset"));
    m_presetList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_presetList->setMinimumContentsLength(8);
    m_addPresetButton = new QToolButton;
    m_addPresetButton->setText(QStringLiteral("+"));
    m_addPresetButton->setToolTip(QStringLiteral("Create a new preset from current settings"));
    m_addPresetButton->setAccessibleName(QStringLiteral("Create a new preset from current settings"));
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(m_presetList, 1);
    presetRow->addWidget(m_addPresetButton);
    // The caption of a row that holds a layout names nothing by itself: it is tied
    // to the list, so that screen readers say "Preset:" for it.
    auto* presetCaption = new QLabel(QStringLiteral("Preset:"));
    presetCaption->setBuddy(m_presetList);
    top->addRow(presetCaption, presetRow);

    m_pageStack = new QStackedWidget;
    // Pages are added in table order, so the page shown is the one at the format list's position.
    for (const CodecCapabilities& codec : table)
        m_pageStack->addWidget(makePage(codec));

    m_advancedButton = new QPushButton(QStringLiteral("Advanced Encoding Settings"));
    m_advancedButton->setAccessibleName(m_advancedButton->text());
    m_advancedButton->setAutoDefault(false);

    m_artwork = new ArtworkBox(coverArtPlaceholderPath);

    auto* bottom = new QFormLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    m_postEncodeList = new QComboBox;
    m_postEncodeList->setObjectName(QStringLiteral("postEncodeList"));
    m_postEncodeList->setAccessibleName(QStringLiteral("When Done"));
    m_postEncodeList->addItems(PostEncodeActionTexts);
    bottom->addRow(QStringLiteral("When Done:"), m_postEncodeList);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_pageStack);
    layout->addStretch(1);
    layout->addWidget(m_advancedButton);
    layout->addWidget(m_artwork, 0, Qt::AlignHCenter);
    layout->addLayout(bottom);

    // currentIndexChanged follows every change, including those from setPositions, so the page
    // always matches the list.
    connect(m_formatList, &QComboBox::currentIndexChanged, m_pageStack, &QStackedWidget::setCurrentIndex);
    // activated fires only for a choice the user makes. Showing stored positions therefore emits
    // neither formatChosen nor postEncodeActionChosen and causes no save; -1 is filtered out.
    connect(m_formatList, &QComboBox::activated, this, [this](int position) {
        if (position >= 0 && position < OutputCodecCount)
            emit formatChosen(OutputCodec(position));
    });
    connect(m_postEncodeList, &QComboBox::activated, this,
            [this](int position) { emit postEncodeActionChosen(PostEncodeAction(position)); });
    connect(m_advancedButton, &QPushButton::clicked, this, &EncodingPanel::advancedSettingsRequested);

    // Done last, after the connections, so the stacked page and enabling rules follow the
    // defaults.
    setPositions(m_defaults);
}

EncodingPanel::~EncodingPanel() = default;

QWidget* EncodingPanel::makePage(const CodecCapabilities& codec) {
    auto* page = new QWidget;
    const QString name = pageName(codec.codecId);
    page->setAccessibleName(name);
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // For example "Mp3" gives object names such as "mp3BitrateList".
    const QString prefix = name.toLower();
    CodecPageControls& controls = m_pages[ordinal(codec.codecId)];
    // A codec with bit rates counts as lossy. Only a lossy codec with qualities gets the method
    // and quality lists, so every page with a method list also has both lists that
    // applyEnablingRules switches.
    const bool lossy = !codec.supportedBitrates.isEmpty();
    const bool hasMethodList = lossy && codec.supportedQualities.size() > 0;

    if (hasMethodList)
        controls.method =
            addList(form, QStringLiteral("Encoding Method:"), displayTexts(codec.supportedEncodingTypes),
                    prefix + QStringLiteral("MethodList"));
    if (lossy) {
        controls.bitrate = addList(form, QStringLiteral("Bitrate:"), codec.supportedBitrates,
                                   prefix + QStringLiteral("BitrateList"));
        // The pattern takes 1 to 9999 with no leading zero: 320 passes, while 0 or 12345 cannot be
        // typed.
        controls.bitrate->setEditable(true);
        // NoInsert keeps typed values out of the list, so its positions still match the codec's
        // bit rates.
        controls.bitrate->setInsertPolicy(QComboBox::NoInsert);
        // kbit/s as a whole number; anything else would reach ffmpeg only to fail.
        controls.bitrate->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[1-9][0-9]{0,3}")), controls.bitrate));
        // The editable box's line edit takes focus on its own, so it needs its own name.
        controls.bitrate->lineEdit()->setAccessibleName(QStringLiteral("Bitrate"));
    }
    if (hasMethodList)
        controls.quality = addList(form, QStringLiteral("Quality:"), codec.supportedQualities,
                                   prefix + QStringLiteral("QualityList"));
    if (codec.codecId == OutputCodec::Opus)
        controls.opusVbr = addCheckBox(form, QStringLiteral("Do VBR encoding"), QStringLiteral("opusVbrBox"));
    if (codec.codecId == OutputCodec::Flac)
        controls.quality = addList(form, QStringLiteral("Compression Level:"), codec.supportedQualities,
                                   QStringLiteral("flacLevelList"));
    controls.sampleRate =
        addList(form, QStringLiteral("Sampling Rate:"), displayTexts(codec.supportedSampleRates),
                prefix + QStringLiteral("SampleRateList"));
    controls.channel = addList(form, QStringLiteral("Channels:"), displayTexts(codec.supportedChannels),
                               prefix + QStringLiteral("ChannelList"));
    if (!codec.supportedBitDepths.isEmpty())
        controls.bitDepth =
            addList(form, QStringLiteral("Bit Depth:"), displayTexts(codec.supportedBitDepths),
                    prefix + QStringLiteral("BitDepthList"));
    if (codec.codecId == OutputCodec::Ogg)
        controls.oggManaged =
            addCheckBox(form, QStringLiteral("Managed bitrate mode"), QStringLiteral("oggManagedBox"));

    // Only pages with a method list react to a method change.
    if (controls.method)
        connect(controls.method, &QComboBox::currentIndexChanged, this, &EncodingPanel::applyEnablingRules);
    return page;
}

CodecPanelPositions EncodingPanel::positions() const {
    // Starting from the defaults keeps a value for every control a page lacks.
    CodecPanelPositions positions = m_defaults;
    positions.format = m_formatList->currentIndex();
    for (const CodecCapabilities& codec : m_table) {
        const CodecPageControls& controls = page(codec.codecId);
        CodecPagePositions& page = positions.page(codec.codecId);
        page.method = positionOf(controls.method, page.method);
        page.bitrate = positionOf(controls.bitrate, page.bitrate);
        page.quality = positionOf(controls.quality, page.quality);
        page.sampleRate = positionOf(controls.sampleRate, page.sampleRate);
        page.channel = positionOf(controls.channel, page.channel);
        page.bitDepth = positionOf(controls.bitDepth, page.bitDepth);
    }
    // These two controls are read without a null check, so the table must include the Ogg and Opus
    // codecs.
    positions.oggManagedBitrate = page(OutputCodec::Ogg).oggManaged->isChecked();
    positions.opusVbr = page(OutputCodec::Opus).opusVbr->isChecked();
    return positions;
}

void EncodingPanel::setPositions(const CodecPanelPositions& positions) {
    for (const CodecCapabilities& codec : m_table) {
        const CodecPageControls& controls = page(codec.codecId);
        const CodecPagePositions& page = positions.page(codec.codecId);
        select(controls.method, page.method);
        select(controls.bitrate, page.bitrate);
        select(controls.quality, page.quality);
        select(controls.sampleRate, page.sampleRate);
        select(controls.channel, page.channel);
        select(controls.bitDepth, page.bitDepth);
    }
    page(OutputCodec::Ogg).oggManaged->setChecked(positions.oggManagedBitrate);
    page(OutputCodec::Opus).opusVbr->setChecked(positions.opusVbr);
    select(m_formatList, positions.format);
    // Called directly because setting a method index that is already current emits no signal.
    applyEnablingRules();
}

int EncodingPanel::currentPage() const {
    return m_pageStack->currentIndex();
}

OutputCodec EncodingPanel::format() const {
    const int position = m_formatList->currentIndex();
    // An empty selection, -1, reads as MP3.
    return position >= 0 && position < OutputCodecCount ? OutputCodec(position) : OutputCodec::Mp3;
}

std::optional<QString> EncodingPanel::typedBitrate() const {
    const QComboBox* bitrate = page(format()).bitrate;
    // Empty when the current codec's page has no bit rate box or the box is empty; otherwise the
    // text is the chosen item or whatever the validator let through.
    if (!bitrate || bitrate->currentText().isEmpty())
        return std::nullopt;
    return bitrate->currentText();
}

EncodingProfile EncodingPanel::encodingProfile() const {
    // The typed text travels beside the positions, since a typed bit rate need not match any list
    // position.
    return createEncodingProfile(m_table, positions(), typedBitrate());
}

PostEncodeAction EncodingPanel::postEncodeAction() const {
    const int position = m_postEncodeList->currentIndex();
    // -1, no selection, reads as DoNothing.
    return position >= 0 ? PostEncodeAction(position) : PostEncodeAction::DoNothing;
}

void EncodingPanel::setPostEncodeAction(PostEncodeAction action) {
    select(m_postEncodeList, ordinal(action));
}

void EncodingPanel::setConverting(bool converting) {
    // The "When Done:" list is left out, so it stays usable during a run.
    for (QWidget* control : std::initializer_list<QWidget*>{m_formatList, m_presetList, m_addPresetButton,
                                                            m_pageStack, m_advancedButton})
        control->setEnabled(!converting);
}

// MP3 and AAC: the bit rate for CBR, the quality for Quality; Ogg Vorbis also
// offers managed mode only with a bit rate.
void EncodingPanel::applyEnablingRules() {
    // Every page is updated, not only the one on show, so a page is already right when the format
    // changes.
    for (const CodecPageControls& controls : m_pages) {
        if (!controls.method)
            continue;
        const int method = controls.method->currentIndex();
        // Any other method position, -1 included, disables both lists.
        controls.bitrate->setEnabled(method == 0);
        controls.quality->setEnabled(method == 1);
        if (controls.oggManaged)
            controls.oggManaged->setEnabled(method == 0);
    }
}

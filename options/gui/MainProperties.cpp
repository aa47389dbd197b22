#include "options/gui/MainProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "cli/core/Startup.h"
#include "fileops/core/FileOps.h"
#include "folders/core/TreeCompare.h"
#include "help/gui/Help.h"
#include "openwith/core/OpenWith.h"
#include "options/gui/FontChoice.h"
#include "rules/core/BuiltinRules.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/ColorCombo.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/PageKeys.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

namespace {

constexpr const char* kSection = "Directory Window";

std::string Lower(std::string s) {
  // The inner cast is needed because std::tolower is undefined for negative values, which a char
  // holding a non-ASCII byte can have. The length stays the same, so a position found in the
  // result also holds in the original.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsDefault(const std::string& name) { return name == kDefaultRulesName; }

QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QCheckBox(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // A push button in a QDialog is auto-default unless told otherwise, and with the focus on it
  // would take Enter away from OK.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

std::string PluginNameOf(const std::string& typed) {
  // The search runs on a lower-case copy but the cut is made in the original, so "Example.SO"
  // gives "Example" with its case kept. A bare ".so" gives an empty name, which InstallClick turns
  // away.
  const size_t at = Lower(typed).find(".so");
  return at == std::string::npos ? typed : typed.substr(0, at);
}

// Brings typed extensions into the form ViewFilePair reads, words separated by blanks: ".TXT,.C"
// becomes "txt c". The words "*" and "/" pass through unchanged.
std::string PluginExtensionsOf(const std::string& typed) {
  std::string out;
  for (char c : Lower(typed)) {
    if (c == ',') out += ' ';
    else if (c != '.') out += c;
  }
  return out;
}

TNewPlugin::TNewPlugin(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Install New Plugin"));
  auto* note = new QLabel(
      QStringLiteral(
          "Note:  The plugin's library file  should be placed in the Quorva Compare plugins folder."),
      this);
  note->setWordWrap(true);
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  auto* label = new QLabel(QStringLiteral("Name of library:"), this);
  label->setBuddy(NameEdit);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(note);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(NameEdit, 1);
  v->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  v->addLayout(buttons);
  FitCaption(this);
}

void TNewPlugin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Done at each showing, so a dialog object shown again starts with an empty field.
  NameEdit->clear();
  NameEdit->setFocus();
}

TMainProperties::TMainProperties(IMainOptionsWindow& window, QWidget* parent)
    : QDialog(parent ? parent : window.OptionsOwner()), window_(window) {
  setObjectName(QStringLiteral("MainProperties"));
  setWindowTitle(QStringLiteral("Main Window Options"));
  Pages = new QTabWidget(this);

  // General
  auto* general = new QWidget;
  {
    auto* folders = new QGroupBox(QStringLiteral("Folder Comparison"), general);
    AutoPick = Check("AutoPick", "\"Session Settings \" &Dialog on Startup", folders);
    ShowHidden = Check("ShowHidden", "Show Hidden/&System Files", folders);
    ShowFolders = Check("ShowFolders", "Show &Folders", folders);
    ShowArchive = Check("ShowArchive", "Show A&rchive Attribute", folders);
    DisableCutoff = Check("DisableCutoff", "Disable \"&Older Than\" Cutoff Feature", folders);
    auto* fv = new QVBoxLayout(folders);
    for (QCheckBox* b : {AutoPick, ShowHidden, ShowFolders, ShowArchive, DisableCutoff})
      fv->addWidget(b);
    auto* ops = new QGroupBox(QStringLiteral("File Operations"), general);
    ConfirmCopy = Check("ConfirmCopy", "Confirm File &Copy", ops);
    (new QVBoxLayout(ops))->addWidget(ConfirmCopy);
    auto* cmd = new QGroupBox(QStringLiteral("Command Line Operation"), general);
    ConfirmView = Check("ConfirmView", "Confirm File &Viewing", cmd);
    (new QVBoxLayout(cmd))->addWidget(ConfirmView);
    auto* v = new QVBoxLayout(general);
    v->addWidget(folders);
    v->addWidget(ops);
    v->addWidget(cmd);
    v->addStretch(1);
  }
  Pages->addTab(general, QStringLiteral("General"));

  // Rules
  auto* rules = new QWidget;
  {
    auto* group = new QGroupBox(QStringLiteral("File Comparison Rules"), rules);
    RulesList = new QListWidget(group);
    RulesList->setObjectName(QStringLiteral("RulesList"));
    NewRulesBtn = Button("NewRulesBtn", "&New...", group);
    EditRulesBtn = Button("EditRulesBtn", "&Modify...", group);
    DeleteRulesBtn = Button("DeleteRulesBtn", "&Delete", group);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {NewRulesBtn, EditRulesBtn, DeleteRulesBtn}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* h = new QHBoxLayout(group);
    h->addWidget(RulesList, 1);
    h->addLayout(buttons);
    (new QVBoxLayout(rules))->addWidget(group);
    // A click makes the row current before it selects it: both are followed.
    connect(RulesList, &QListWidget::currentRowChanged, this, [this] { UpdateRulesButtons(); });
    connect(RulesList, &QListWidget::itemSelectionChanged, this, [this] { UpdateRulesButtons(); });
    connect(RulesList, &QListWidget::itemDoubleClicked, this, [this] { EditRulesClick(); });
    connect(NewRulesBtn, &QPushButton::clicked, this, [this] { NewRulesClick(); });
    connect(EditRulesBtn, &QPushButton::clicked, this, [this] { EditRulesClick(); });
    connect(DeleteRulesBtn, &QPushButton::clicked, this, [this] { DeleteRulesClick(); });
  }
  Pages->addTab(rules, QStringLiteral("Rules"));

  // Appearance
  auto* looks = new QWidget;
  {
    auto* group = new QGroupBox(QStringLiteral("Color Scheme"), looks);
    auto* grid = new QFormLayout(group);
    const char* const captions[] = {"&Matching Files:", "&Newer Files:", "&Older Files:",
                                    "Files Older Than &Cutoff:", "&Single Side (Orphaned) Files:"};
    for (int i = 0; i < 5; ++i) {
      ComboBox[i] = new TColorCombo(group);
      ComboBox[i]->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
      auto* label = new QLabel(QString::fromLatin1(captions[i]), group);
      label->setBuddy(ComboBox[i]);
      grid->addRow(label, ComboBox[i]);
    }
    FontBtn = Button("FontBtn", "&Font...", looks);
    Swatch = new QLabel(QStringLiteral("Sample"), looks);
    Swatch->setObjectName(QStringLiteral("Swatch"));
    ColorSpots = Check("ColorSpots", "Color Spots", looks);
    FlatButtons = Check("FlatButtons", "Flat &Toolbar Buttons", looks);
    auto* v = new QVBoxLayout(looks);
    v->addWidget(group);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(FontBtn);
    fontRow->addWidget(Swatch, 1);
    v->addLayout(fontRow);
    v->addWidget(ColorSpots);
    v->addWidget(FlatButtons);
    v->addStretch(1);
    connect(FontBtn, &QPushButton::clicked, this, [this] { FontClick(); });
  }
  Pages->addTab(looks, QStringLiteral("Appearance"));

  // Report
  auto* report = new QWidget;
  {
    auto* group = new QGroupBox(QStringLiteral("Directory Comparison Report"), report);
    ReportFont1Btn = Button("ReportFont1Btn", "&Report Font...", group);
    auto* h = new QHBoxLayout(group);
    h->addWidget(ReportFont1Btn);
    h->addStretch(1);
    auto* v = new QVBoxLayout(report);
    v->addWidget(group);
    v->addStretch(1);
    connect(ReportFont1Btn, &QPushButton::clicked, this, [this] { ReportFontClick(); });
  }
  Pages->addTab(report, QStringLiteral("Report"));

  // Plugins
  auto* plugins = new QWidget;
  {
    auto* group = new QGroupBox(QStringLiteral("&Installed Plugins"), plugins);
    InstalledPlugins = new QListWidget(group);
    InstalledPlugins->setObjectName(QStringLiteral("InstalledPlugins"));
    InstalledPlugins->setDragDropMode(QAbstractItemView::InternalMove);
    // The group's accelerator reaches the list.
    group->setFocusProxy(InstalledPlugins);
    PluginName = new QLabel(group);
    PluginName->setObjectName(QStringLiteral("PluginName"));
    QFont bold = PluginName->font();
    bold.setBold(true);
    PluginName->setFont(bold);
    PluginInfo = new QLabel(group);
    PluginInfo->setObjectName(QStringLiteral("PluginInfo"));
    PluginInfo->setWordWrap(true);
    FileTypesEdit = new QLineEdit(group);
    FileTypesEdit->setObjectName(QStringLiteral("FileTypesEdit"));
    auto* typesLabel = new QLabel(QStringLiteral("&File Extensions:"), group);
    typesLabel->setBuddy(FileTypesEdit);
    InstallBtn = Button("InstallBtn", "Install &New Plugin", group);
    RemoveBtn = Button("RemoveBtn", "&Remove Plugin", group);
    auto* v = new QVBoxLayout(group);
    v->addWidget(InstalledPlugins, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:"), group));
    nameRow->addWidget(PluginName, 1);
    v->addLayout(nameRow);
    v->addWidget(PluginInfo);
    auto* typesRow = new QHBoxLayout;
    typesRow->addWidget(typesLabel);
    typesRow->addWidget(FileTypesEdit, 1);
    v->addLayout(typesRow);
    v->addWidget(
        new QLabel(QStringLiteral("(use a forward slash to represent a null extension)"), group));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(InstallBtn);
    buttons->addWidget(RemoveBtn);
    buttons->addStretch(1);
    v->addLayout(buttons);
    (new QVBoxLayout(plugins))->addWidget(group);
    connect(InstalledPlugins, &QListWidget::currentRowChanged, this, [this] { PluginSelected(); });
    connect(FileTypesEdit, &QLineEdit::textEdited, this, [this] { FileTypesEdited(); });
    connect(InstallBtn, &QPushButton::clicked, this, [this] { InstallClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveClick(); });
  }
  Pages->addTab(plugins, QStringLiteral("Plugins"));

  // Open With
  auto* openWith = new QWidget;
  {
    auto* group = new QGroupBox(QStringLiteral("&External Applications"), openWith);
    ExternalAppsEdit = new QPlainTextEdit(group);
    ExternalAppsEdit->setObjectName(QStringLiteral("ExternalAppsEdit"));
    ExternalAppsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    MakeDialogMemo(ExternalAppsEdit);
    group->setFocusProxy(ExternalAppsEdit);
    auto* v = new QVBoxLayout(group);
    v->addWidget(ExternalAppsEdit, 1);
    auto* params = new QFormLayout;
    params->addRow(new QLabel(QStringLiteral("Parameters:"), group));
    params->addRow(QStringLiteral("%f"), new QLabel(QStringLiteral("filename (clicked over)"), group));
    params->addRow(QStringLiteral("%l"),
                   new QLabel(QStringLiteral("current line number (when in viewer)"), group));
    v->addLayout(params);
    v->addWidget(new QLabel(
        QStringLiteral("(To pass both left and right filenames to application, specify %f twice)"),
        group));
    (new QVBoxLayout(openWith))->addWidget(group);
  }
  Pages->addTab(openWith, QStringLiteral("Open With"));
  SetPageHelpContexts(Pages, {kHelpMainGeneral, kHelpMainRules, kHelpMainAppearance, kHelpMainReport,
                              kHelpMainPlugins, kHelpMainOpenWith});

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setAutoDefault(false);
  ApplyBtn = Button("ApplyBtn", "&Apply", this);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { Apply(); });

  auto* v = new QVBoxLayout(this);
  v->addWidget(Pages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(ApplyBtn);
  buttons->addWidget(NewHelpButton(this));
  v->addLayout(buttons);
  FitCaption(this);
  FormShow();
}

bool TMainProperties::event(QEvent* e) {
  // Page-turning keys are tried before QDialog's own handling, and an event taken here goes no
  // further.
  if (TurnPageOnKey(Pages, e)) return true;
  return QDialog::event(e);
}

void TMainProperties::FormShow() {
  AutoPick->setChecked(::qv::AutoPick);
  ShowHidden->setChecked(TreeCompare.ShowHidden);
  ShowFolders->setChecked(TreeCompare.ShowFolders);
  DisableCutoff->setChecked(TreeCompare.CutoffDisabled);
  const TMainWindowLook look = window_.OptionsLook();
  ShowArchive->setChecked(look.ShowArchive);
  ColorSpots->setChecked(look.ColorSpots);
  FlatButtons->setChecked(::qv::FlatButtons);
  ConfirmCopy->setChecked(::qv::ConfirmCopy);
  ConfirmView->setChecked(ConfirmFileView);
  for (int i = 0; i < NamedRules.Count(); ++i) RulesList->addItem(FromEngine(NamedRules.Name(i)));
  Swatch->setFont(look.ListFont);
  const TFolderColors& c = look.Colors;
  const uint32_t colors[5] = {c.Font, c.Newer, c.Older, c.OlderThan, c.SingleSide};
  for (int i = 0; i < 5; ++i) {
    ComboBox[i]->SetBackground(look.Background);
    ComboBox[i]->SetColor(colors[i]);
  }
  ReportFont = ConfigIni().ReadString(kSection, "ReportFont", "Arial;10");
  for (const std::string& line : PluginList.Lines()) InstalledPlugins->addItem(FromEngine(line));
  QStringList apps;
  for (const std::string& line : SendToList.Lines()) apps << FromEngine(line);
  ExternalAppsEdit->setPlainText(apps.join(QLatin1Char('\n')));
  UpdateRulesButtons();
}

bool TMainProperties::Apply() {
  TIniFile ini = ConfigIni();
  // Writes go first, so a refusal leaves the window and the lists as they were.
  QStringList plugins;
  TNameValueList pluginList;
  for (int i = 0; i < InstalledPlugins->count(); ++i)
    pluginList.Add(ToEngine(InstalledPlugins->item(i)->text()));
  TNameValueList sendTo;
  for (const QString& line : ExternalAppsEdit->toPlainText().split(QLatin1Char('\n')))
    if (!line.isEmpty()) sendTo.Add(ToEngine(line));
  const QFont font = Swatch->font();
  TStoredFont storedFont;
  StrToFont(ini.ReadString(kSection, "Font", "MS Sans Serif;8"), storedFont);
  const uint32_t colors[5] = {ComboBox[0]->Color(), ComboBox[1]->Color(), ComboBox[2]->Color(),
                              ComboBox[3]->Color(), ComboBox[4]->Color()};
  try {
    ini.WriteList("Plugins", pluginList);
    ini.WriteList("Send To", sendTo);
    ini.WriteBool(kSection, "AutoPick", AutoPick->isChecked());
    ini.WriteBool(kSection, "ShowHidden", ShowHidden->isChecked());
    ini.WriteBool(kSection, "Subdirectories", ShowFolders->isChecked());
    ini.WriteBool(kSection, "ShowArchive", ShowArchive->isChecked());
    ini.WriteBool(kSection, "FlatButtons", FlatButtons->isChecked());
    ini.WriteBool(kSection, "ConfirmCopy", ConfirmCopy->isChecked());
    ini.WriteBool(kSection, "ConfirmFileView", ConfirmView->isChecked());
    ini.WriteString(kSection, "Font", FontToStr(FromQFont(font, colors[0], storedFont.Charset)));
    ini.WriteString(kSection, "ReportFont", ReportFont);
    ini.WriteInteger(kSection, "NewerColor", static_cast<long>(colors[1]));
    ini.WriteInteger(kSection, "OlderColor", static_cast<long>(colors[2]));
    ini.WriteInteger(kSection, "OlderThanColor", static_cast<long>(colors[3]));
    ini.WriteInteger(kSection, "SingleSideColor", static_cast<long>(colors[4]));
    ini.WriteBool(kSection, "ColorSpots", ColorSpots->isChecked());
  } catch (const EIniFileError& e) {
    ShowError(e.what());
    return false;
  }

  ::qv::AutoPick = AutoPick->isChecked();
  ::qv::FlatButtons = FlatButtons->isChecked();
  ::qv::ConfirmCopy = ConfirmCopy->isChecked();
  ConfirmFileView = ConfirmView->isChecked();

  bool again = TreeCompare.ShowHidden != ShowHidden->isChecked() ||
               TreeCompare.ShowFolders != ShowFolders->isChecked() ||
               TreeCompare.CutoffDisabled != DisableCutoff->isChecked();
  TreeCompare.ShowHidden = ShowHidden->isChecked();
  TreeCompare.ShowFolders = ShowFolders->isChecked();
  TreeCompare.CutoffDisabled = DisableCutoff->isChecked();

  TMainWindowLook look;
  look.ShowArchive = ShowArchive->isChecked();
  look.ColorSpots = ColorSpots->isChecked();
  look.ListFont = font;
  look.Colors = {colors[0], colors[1], colors[2], colors[3], colors[4]};

  PluginList = pluginList;
  SendToList = sendTo;

  // Edits made on the Rules page apply to the session at once.
  if (!CurrentSession.TextRules.Name.empty() &&
      NamedRules.IndexOfName(CurrentSession.TextRules.Name) >= 0) {
    const std::string before = CurrentSession.FolderRules.SaveToString();
    const std::string stored = NamedRules.Value(CurrentSession.TextRules.Name);
    CurrentSession.FolderRules.LoadFromString(stored);
    CurrentSession.TextRules.LoadFromString(stored);
    again = again || before != CurrentSession.FolderRules.SaveToString();
  }

  window_.ApplyOptionsLook(look, again);
  return true;
}

void TMainProperties::UpdateRulesButtons() {
  QListWidgetItem* item = RulesList->currentItem();
  // In a list the current item need not be selected, so both are asked for. The default set can be
  // modified but not deleted, hence the extra test for the Delete button.
  const bool selected = item && item->isSelected();
  EditRulesBtn->setEnabled(selected);
  DeleteRulesBtn->setEnabled(selected && !IsDefault(ToEngine(item->text())));
}

// value is input and output, and it changes only when the dialog is accepted. It is read into two
// objects, the folder criteria and the text rules, which StoredRulesValue joins again at the end.
// The dialog holds pointers to both and is declared after them, so it is destroyed before they
// are.
bool TMainProperties::EditRules(const std::string& name, std::string& value) {
  TFolderCompareRules criteria;
  TRulesObject rules;
  criteria.LoadFromString(value);
  rules.LoadFromString(value);
  rules.Name = name;
  TRulesProperties dlg(this);
  dlg.IniFileName = IniFileName();
  dlg.Criteria = &criteria;
  dlg.Rules = &rules;
  if (dlg.exec() != QDialog::Accepted) return false;
  value = StoredRulesValue(criteria, rules);
  return true;
}

bool TMainProperties::AskNewRules(std::string& name, std::string& copyFrom) {
  TNewRules f(this);
  for (int i = 0; i < RulesList->count(); ++i) f.ExistingRules->addItem(RulesList->item(i)->text());
  // Preselects the default set as the one to copy. If it were not listed, findText would give -1
  // and the box would show no choice.
  f.ExistingRules->setCurrentIndex(
      f.ExistingRules->findText(FromEngine(std::string(kDefaultRulesName))));
  if (f.exec() != QDialog::Accepted) return false;
  name = ToEngine(f.NameEdit->text());
  copyFrom = ToEngine(f.ExistingRules->currentText());
  return true;
}

bool TMainProperties::AskPluginName(std::string& typed) {
  TNewPlugin f(this);
  if (f.exec() != QDialog::Accepted) return false;
  typed = ToEngine(f.NameEdit->text());
  return true;
}

bool TMainProperties::ChooseFont(QFont& font, bool printerFonts) {
  return ExecFontDialog(this, font, printerFonts);
}

void TMainProperties::NewRulesClick() {
  std::string name, copyFrom;
  if (!AskNewRules(name, copyFrom)) return;
  // The file trims its keys and finds them ignoring case: a name it would
  // read as another set's would replace that set on disk.
  name = StorableRulesName(std::string(TrimControl(name)));
  if (name.empty()) {
    ShowWarning("A rules set needs a name.");
    return;
  }
  if (NamedRules.IndexOfName(name) >= 0) {
    ShowWarning("Rules named \"" + NamedRules.Name(NamedRules.IndexOfName(name)) +
                "\" already exist. Choose another name.");
    return;
  }
  std::string value = NamedRules.Value(copyFrom);
  if (!EditRules(name, value)) return;
  NamedRules.Add(name + "=" + value);
  RulesList->addItem(FromEngine(name));
  RulesList->setCurrentRow(RulesList->count() - 1);
  UpdateRulesButtons();
}

void TMainProperties::EditRulesClick() {
  QListWidgetItem* item = RulesList->currentItem();
  // A double click comes here without passing the Modify button, so its enabled state cannot be
  // relied on.
  if (!item || !item->isSelected()) return;
  const std::string name = ToEngine(item->text());
  std::string value = NamedRules.Value(name);
  if (EditRules(name, value)) NamedRules.SetValue(name, value);
  UpdateRulesButtons();
}

void TMainProperties::DeleteRulesClick() {
  QListWidgetItem* item = RulesList->currentItem();
  if (!item || !item->isSelected()) return;
  const std::string name = ToEngine(item->text());
  if (IsDefault(name)) return;
  if (ShowMessage(MsgKind::Confirmation, "Delete \"" + name + "\" rules?", MsgButtons::YesNo) !=
      Answer::Yes)
    return;
  // The file is rewritten first: when it refuses, the set stays listed and in memory.
  TNameValueList rest = NamedRules;
  // The search and the deletion work on the copy, and NamedRules is replaced only after the write
  // has succeeded. A name that is not found gives a negative index and deletes nothing.
  const int at = rest.IndexOfName(name);
  if (at >= 0) rest.Delete(at);
  try {
    ConfigIni().WriteList("Rules", rest);
  } catch (const EIniFileError& e) {
    ShowError(e.what());
    return;
  }
  NamedRules = rest;
  // takeItem removes the row but leaves the item to the caller, hence the delete. Afterwards no
  // row is current, so both buttons are disabled until another set is picked.
  delete RulesList->takeItem(RulesList->row(item));
  RulesList->setCurrentRow(-1);
  RulesList->clearSelection();
  UpdateRulesButtons();
}

void TMainProperties::PluginSelected() {
  QListWidgetItem* item = InstalledPlugins->currentItem();
  if (!item) return;
  const std::string line = ToEngine(item->text());
  const size_t eq = line.find('=');
  // Without a "=", find gives npos and substr returns the whole line, so the line is then a name
  // with no extensions.
  const std::string name = line.substr(0, eq);
  PluginName->setText(FromEngine(name));
  FileTypesEdit->setText(FromEngine(eq == std::string::npos ? std::string() : line.substr(eq + 1)));
  std::string info;
  if (SameText(name, kDefaultRulesName)) {
    info = "Quorva Compare's internal text viewer";
  } else {
    try {
      // The qualified name is needed because PluginInfo alone is the label in this dialog. The
      // call loads the library, so a row whose library cannot be loaded says so in the label
      // instead of raising a message.
      info = ::qv::PluginInfo(name);
      if (info.empty()) info = "No info available";
    } catch (const EPluginNotFound&) {
      info = name + ".so not found";
    }
  }
  PluginInfo->setText(FromEngine(info));
}

void TMainProperties::FileTypesEdited() {
  QListWidgetItem* item = InstalledPlugins->currentItem();
  if (!item) return;
  const std::string line = ToEngine(item->text());
  // Only the row is put into the stored form; the field keeps what was typed. With the row
  // "Example=" and ".TXT,.C" in the field, the row becomes "Example=txt c".
  item->setText(FromEngine(line.substr(0, line.find('=')) + "=" +
                           PluginExtensionsOf(ToEngine(FileTypesEdit->text()))));
}

void TMainProperties::InstallClick() {
  std::string typed;
  if (!AskPluginName(typed)) return;
  const std::string name = PluginNameOf(typed);
  if (name.empty()) return;
  // With nothing after the "=", the entry matches no file in ViewFilePair until extensions are
  // typed, which is why the focus ends up in that field. The library is not looked for before the
  // row is added; PluginSelected then shows whether it was found.
  InstalledPlugins->addItem(FromEngine(name + "="));
  InstalledPlugins->setCurrentRow(InstalledPlugins->count() - 1);
  PluginSelected();
  FileTypesEdit->setFocus();
}

void TMainProperties::RemoveClick() {
  QListWidgetItem* item = InstalledPlugins->currentItem();
  if (!item) return;
  const std::string line = ToEngine(item->text());
  // The entry for the internal viewer cannot be removed.
  if (SameText(line.substr(0, line.find('=')), kDefaultRulesName)) return;
  {
    // Taking the current row out makes another one current, and the signal would run
    // PluginSelected and load that plug-in's library in the middle of the removal.
    const QSignalBlocker quiet(InstalledPlugins);
    delete InstalledPlugins->takeItem(InstalledPlugins->row(item));
  }
  PluginName->clear();
  PluginInfo->clear();
  FileTypesEdit->clear();
}

void TMainProperties::FontClick() {
  QFont font = Swatch->font();
  // Changes the sample only; the file list gets the font when Apply runs.
  if (ChooseFont(font, false)) Swatch->setFont(font);
}

void TMainProperties::ReportFontClick() {
  const QFont stored = QFontOfStored(ReportFont);
  QFont font = stored;
  // An untouched OK keeps the text as it was, whatever its form.
  if (ChooseFont(font, true) && font != stored) StoreQFont(font, ReportFont);
}

void ExecuteMainProperties(IMainOptionsWindow& window) {
  TMainProperties dlg(window);
  dlg.exec();
}

}  // namespace qv::gui

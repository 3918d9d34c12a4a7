// Sibrel: the suite's validating edit and combo-box classes, the IP address
// control ("BrellocIpAddr"), the serial-port control ("BrellocSerialPort")
// and the domain list box.
//
// The validating classes attach to an edit of a dialog template (or a combo
// box's edit part) after construction, with SubclassDlgItem or DDX_Control.
// The two window classes are registered with the template builder when the
// library loads, so templates name them as custom controls.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "wendral.h"

#define SIBREL_API __attribute__((visibility("default")))

class QComboBox;
class QListWidget;
class QLabel;
class QGroupBox;
class QRadioButton;
class QCheckBox;

// --- validating edits --------------------------------------------------------

// An edit that refuses a set of characters and stops at the length the
// device record holds. Typed characters are checked as they come; text that
// arrives otherwise (pasted, set by the program) is checked whole on every
// change, and GetValidText checks it again before it is saved. Characters
// that Windows-1252 cannot hold are refused as well, since the records keep
// that code page.
class SIBREL_API CUiComCtrlEditValidate : public QObject, public platform::ui::ControlHandle {
 public:
  CUiComCtrlEditValidate();
  ~CUiComCtrlEditValidate() override;

  // Characters in Windows-1252 (each byte one character).
  void SetIllegalChars(const char* chars);
  void SetIllegalChars(const std::string& chars);
  const std::string& GetIllegalChars() const { return illegal_; }
  // Takes effect when the edit is attached; 0 leaves the edit's own maximum.
  void SetTextLimit(int limit) { limit_ = limit; }
  int GetTextLimit() const { return limit_; }
  // The limit the attached edit holds to (0: none).
  int GetAppliedLimit() const { return applied_limit_; }

  bool SubclassWidget(QWidget* w) override;
  QWidget* GetWidget() const override { return edit_; }
  QLineEdit* edit() const { return edit_; }

  // A typed character (Unicode): true lets the edit take it; a refused one
  // beeps and is dropped.
  virtual bool OnChar(char32_t ch, unsigned repeat, unsigned flags);
  // Whether the current text passes the checks.
  bool IsTextValid() const;
  // The text as the record keeps it (Windows-1252), checked once more:
  // refused characters dropped, upper-cased where the class says, limited.
  std::string GetValidText() const;

 protected:
  // Runs when the edit is attached: sets the text limit (and, in the named
  // classes, the password character or upper case first).
  virtual void PreSubclassWindow();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void SetPasswordChar(bool on) { password_ = on; }
  void SetUpperCase(bool on) { upper_ = on; }

 private:
  bool allowed(char32_t ch) const;
  QString cleaned(const QString& text) const;
  void revalidate();

  std::string illegal_;
  int limit_ = 0;
  int applied_limit_ = 0;
  bool password_ = false;
  bool upper_ = false;
  bool fixing_ = false;
  QPointer<QLineEdit> edit_;
};

// A combo box whose edit part (control 1001) validates as above; its
// drop-down list is untouched.
class SIBREL_API CUiComCtrlComboBoxValidate : public platform::ui::ControlHandle {
 public:
  CUiComCtrlComboBoxValidate();
  ~CUiComCtrlComboBoxValidate() override;
  void SetIllegalChars(const char* chars) { m_edit.SetIllegalChars(chars); }
  void SetIllegalChars(const std::string& chars) { m_edit.SetIllegalChars(chars); }
  void SetTextLimit(int limit) { m_edit.SetTextLimit(limit); }
  bool SubclassWidget(QWidget* w) override;
  QWidget* GetWidget() const override;
  CUiComCtrlEditValidate& edit() { return m_edit; }

 protected:
  virtual void PreSubclassWindow();

 private:
  CUiComCtrlEditValidate m_edit;
  QPointer<QComboBox> combo_;
};

#define BRELLOC_EDIT_CLASS(Name, Base)    \
  class SIBREL_API Name : public Base { \
   public:                                \
    Name();                               \
  };
#define BRELLOC_EDIT_CLASS_PRE(Name, Base) \
  class SIBREL_API Name : public Base {  \
   public:                                 \
    Name();                                \
                                           \
   protected:                              \
    void PreSubclassWindow() override;     \
  };

BRELLOC_EDIT_CLASS(CUiComCtrlComboBoxAtkZone, CUiComCtrlComboBoxValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditAtkChooserName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditAtkPrinterType, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS_PRE(CUiComCtrlEditBndPassword, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditBndPrinterName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditBndQueueName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditMsDescription, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS_PRE(CUiComCtrlEditMsDomain, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditMsPortName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS_PRE(CUiComCtrlEditNdsPassword, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditNdsPrinterName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditNdsQueueName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditQbContact, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditQbLocation, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS_PRE(CUiComCtrlEditQbName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS_PRE(CUiComCtrlEditQbPassword, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS(CUiComCtrlEditSnmpCommunityName, CUiComCtrlEditValidate)
BRELLOC_EDIT_CLASS_PRE(CUiComCtrlEditPortPassword, CUiComCtrlEditValidate)

#undef BRELLOC_EDIT_CLASS
#undef BRELLOC_EDIT_CLASS_PRE

// --- IP address control --------------------------------------------------------

class CUiComCtrlWndIpAddress;

// One decimal octet field (ids 1 to 4) of the IP address control.
class SIBREL_API CUiComCtrlEditOctet : public QLineEdit {
 public:
  CUiComCtrlEditOctet(int id, CUiComCtrlWndIpAddress* owner);
  int field_id() const { return id_; }
  void SetRange(int min, int max) {
    m_nMin = min;
    m_nMax = max;
  }
  int min() const { return m_nMin; }
  int max() const { return m_nMax; }
  // Sets the text from the owner (not the user): no range check.
  void SetValueText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool in_range(const QString& text) const;
  void refuse(const QString& previous);
  void on_edited(const QString& text);

  int id_;
  CUiComCtrlWndIpAddress* owner_;
  int m_nMin = 0;
  int m_nMax = 255;
  bool in_key_ = false;
  QString accepted_;
};

// Four-field IPv4 address input, window class "BrellocIpAddr". The frame
// and the dots are the user-interface layer's address box.
class SIBREL_API CUiComCtrlWndIpAddress : public platform::ui::AddressBox {
 public:
  explicit CUiComCtrlWndIpAddress(QWidget* parent = nullptr);
  ~CUiComCtrlWndIpAddress() override;

  static int Register();
  static int m_bRegistered;

  int GetIpAddressValues(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) const;
  int SetIpAddressValues(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  // Dotted text into buffer (at most size bytes with the NUL; 16 is enough).
  int GetIpAddressString(char* buffer, size_t size = 16) const;
  // Exactly four decimal parts of digits, each 0 to 255; anything else is
  // refused and changes nothing.
  int SetIpAddressString(const char* text);
  int SetIpType(int type);  // 0 host address (first octet 1 to 223), 1 any address
  int GetIpType() const { return m_nType; }
  int CheckAllFields() const;  // 2 none empty, 0 all empty, 1 otherwise
  void Enable(bool enable);
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const { return m_bReadOnly; }
  void NextCtrl(int field_id);
  void PrevCtrl(int field_id);
  CUiComCtrlEditOctet* field(int field_id) const;

 protected:
  int ValidateIP(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const;
  bool greyed() const override { return !m_bEnabled || m_bReadOnly || !isEnabled(); }

 private:
  CUiComCtrlEditOctet* m_Octet[4];
  bool m_bEnabled = true;
  bool m_bReadOnly = false;
  int16_t m_nType = 1;
};

// --- serial-port control ---------------------------------------------------------

// Serial-port settings as the device record codes them, window class
// "BrellocSerialPort".
class SIBREL_API CUiComCtrlWndSerialPort : public QWidget {
 public:
  // size: the control's size at creation; empty takes its natural size. A
  // control 17 pixels wide or narrower gets no child controls.
  explicit CUiComCtrlWndSerialPort(QWidget* parent = nullptr, QSize size = {});
  ~CUiComCtrlWndSerialPort() override;

  static int Register();
  static int m_bRegistered;

  int SetBaudRate(uint32_t code);
  uint32_t GetBaudRate() const;
  int SetParity(uint8_t code);
  uint8_t GetParity() const;
  int SetHandshake(uint8_t code);
  uint8_t GetHandshake() const;
  int SetDataBits(uint8_t code);
  uint8_t GetDataBits() const;
  int SetStopBits(uint8_t code);
  uint8_t GetStopBits() const;
  int SetXonXoff(bool on);
  bool GetXonXoff() const;

  bool has_children() const { return m_pBaud != nullptr; }
  QComboBox* baud_list() const { return m_pBaud; }
  QComboBox* parity_list() const { return m_pParity; }
  QComboBox* handshake_list() const { return m_pHandshake; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void create_children();
  void layout_children();
  int line_height() const;
  void AddBaudRateValues();
  void AddParityValues();
  void AddHandshakeValues();
  static int select_text(QComboBox* list, const std::string& text);
  static uint8_t selected_data(QComboBox* list);

  QWidget* m_pBackdrop = nullptr;
  QComboBox* m_pBaud = nullptr;
  QComboBox* m_pHandshake = nullptr;
  QComboBox* m_pParity = nullptr;
  QLabel* m_pBaudLabel = nullptr;
  QLabel* m_pHandshakeLabel = nullptr;
  QLabel* m_pParityLabel = nullptr;
  QGroupBox* m_pDataBits = nullptr;
  QGroupBox* m_pStopBits = nullptr;
  QRadioButton* m_p7 = nullptr;
  QRadioButton* m_p8 = nullptr;
  QRadioButton* m_p1 = nullptr;
  QRadioButton* m_p2 = nullptr;
  QCheckBox* m_pXonXoff = nullptr;
};

// --- domain list box ---------------------------------------------------------

// A network resource as the enumeration gives it.
struct CUiNetResource {
  uint32_t display_type;  // RESOURCEDISPLAYTYPE_*: 0 generic, 1 domain, 6 network
  std::string remote_name;
};

inline constexpr uint32_t RESOURCEDISPLAYTYPE_GENERIC = 0;
inline constexpr uint32_t RESOURCEDISPLAYTYPE_DOMAIN = 1;
inline constexpr uint32_t RESOURCEDISPLAYTYPE_NETWORK = 6;

// The network browsing the domain list box reads: the containers under a
// resource (null: the top of the network, one entry per network provider).
class SIBREL_API CUiNetworkEnumerator {
 public:
  virtual ~CUiNetworkEnumerator() = default;
  // False when the enumeration cannot be opened.
  virtual bool Enumerate(const CUiNetResource* parent, std::vector<CUiNetResource>& out) = 0;
};

// Installs the enumeration (not owned); null: no network provider.
SIBREL_API void SibrelSetNetworkEnumerator(CUiNetworkEnumerator* enumerator);

// The library's file version: four 16-bit parts, most significant first.
extern "C" SIBREL_API const uint16_t* SibrelFileVersion(void);

// A list box that fills itself with the domains and workgroups the computer
// sees when it is attached.
class SIBREL_API CUiComCtrlListBoxNtDomain : public platform::ui::ControlHandle {
 public:
  CUiComCtrlListBoxNtDomain();
  ~CUiComCtrlListBoxNtDomain() override;
  bool SubclassWidget(QWidget* w) override;
  QWidget* GetWidget() const override;

 protected:
  virtual void PreSubclassWindow();
  void EnumerateDomains();

 private:
  QPointer<QListWidget> list_;
};

// Printing: the print dialog service, the device context of a print job on
// QPrinter, a view's page-by-page printing and the print preview.
#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/ui_frame.h"

namespace platform::ui {

// --- the print dialog ------------------------------------------------------

std::optional<PrinterChoice> PrintDialogService::Run(const PrintDialogRequest& request) {
  std::optional<PrinterChoice> recorded;
  if (answer_recorded(request, recorded)) return recorded;
  if (!ensure_application()) return std::nullopt;
  if (!is_ui_thread()) {
    // The worker waits for the result, so request can be captured by reference. The outer optional
    // is empty when the call did not run, and value_or turns that into the same answer as a
    // cancelled dialog.
    return call_on_ui_thread<std::optional<PrinterChoice>>([&] { return Run(request); })
        .value_or(std::nullopt);
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!request.printer_name.empty()) printer.setPrinterName(QString::fromStdString(request.printer_name));
  QPrintDialog dlg(&printer, request.parent);
  QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
  if (request.flags & PD_NOSELECTION) options &= ~QAbstractPrintDialog::PrintSelection;
  if (request.flags & PD_NOPAGENUMS) options &= ~QAbstractPrintDialog::PrintPageRange;
  if (request.flags & PD_HIDEPRINTTOFILE) options &= ~QAbstractPrintDialog::PrintToFile;
  dlg.setOptions(options);
  if (request.setup) dlg.setWindowTitle(QObject::tr("Print Setup"));
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  PrinterChoice c;
  c.printer_name = printer.printerName().toStdString();
  // The path is filled in for PDF output alone, because PrintContext takes a non-empty output_file
  // as the order to write a PDF and then ignores the printer name.
  if (printer.outputFormat() == QPrinter::PdfFormat) c.output_file = printer.outputFileName().toStdString();
  c.copies = printer.copyCount();
  return c;
}

PrintDialogService& print_dialogs() {
  static PrintDialogService s;
  return s;
}

// --- the font dialog -------------------------------------------------------

std::optional<FontChoice> FontDialogService::Run(const FontDialogRequest& request) {
  std::optional<FontChoice> recorded;
  if (answer_recorded(request, recorded)) return recorded;
  if (!ensure_application()) return std::nullopt;
  if (!is_ui_thread()) {
    return call_on_ui_thread<std::optional<FontChoice>>([&] { return Run(request); })
        .value_or(std::nullopt);
  }
  const FontChoice& in = request.initial;
  QFont start(QString::fromStdString(in.face));
  // Sizes are in tenths of a point: 95 opens the dialog at 9.5. Qt refuses a size of zero or less,
  // so such a value becomes 1, that is 0.1 point.
  start.setPointSizeF(std::max(1, in.point_size_tenths) / 10.0);
  start.setBold(in.weight >= 700);
  start.setItalic(in.italic);
  start.setUnderline(in.underline);
  start.setStrikeOut(in.strike_out);
  QFontDialog dlg(start, request.parent);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  QFont f = dlg.selectedFont();
  FontChoice out;
  out.face = f.family().toStdString();
  double points = f.pointSizeF() > 0 ? f.pointSizeF() : in.point_size_tenths / 10.0;
  if (!request.size_choice) points = in.point_size_tenths / 10.0;
  if (request.max_size_points > 0) points = std::min<double>(points, request.max_size_points);
  // Adding 0.5 rounds to the nearest tenth: 9.75 points gives 98 and 12 points gives 120.
  out.point_size_tenths = static_cast<int>(points * 10 + 0.5);
  out.weight = f.bold() ? 700 : 400;
  out.italic = f.italic();
  out.underline = f.underline();
  out.strike_out = f.strikeOut();
  return out;
}

FontDialogService& font_dialogs() {
  static FontDialogService s;
  return s;
}

// --- the device context ----------------------------------------------------

namespace {

// Every job is laid out on a Letter page with a quarter inch the printer
// cannot reach on each side, whichever printer it goes to.
QPageLayout page_layout() {
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                     QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
}

// The margins take half an inch off the width and the height, so at 600 dpi the 8.5 by 11 inch
// page comes to about 4800 by 6300 pixels. Both kinds of context and the preview take their size
// from here, which keeps their layouts alike.
QSize printable_pixels(int dpi) { return page_layout().paintRectPixels(dpi).size(); }

}  // namespace

// An output file wins over a printer name, and with neither the default printer is used. The
// format or printer is picked before the resolution and the layout, so that these are set for the
// device the job goes to. page_ comes from the fixed layout and is not asked back from the
// printer.
PrintContext::PrintContext(const PrinterChoice& choice, int dpi) : dpi_(dpi) {
  ensure_application();  // QPrinter needs one, even in a library called from a plain host
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!choice.output_file.empty()) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(choice.output_file));
  } else if (!choice.printer_name.empty()) {
    printer_->setPrinterName(QString::fromStdString(choice.printer_name));
  }
  printer_->setResolution(dpi);
  printer_->setPageLayout(page_layout());
  printer_->setCopyCount(std::max(1, choice.copies));
  page_ = printable_pixels(dpi);
}

// Draws into the caller's picture. The bare pointer is kept, so the picture must outlive the
// context. dpi is the resolution of the imagined printer, not of the picture; StartDoc shrinks one
// to the other.
PrintContext::PrintContext(QImage* image, const PrinterChoice& /*choice*/, int dpi)
    : image_(image), dpi_(dpi) {
  page_ = printable_pixels(dpi);
}

PrintContext::~PrintContext() {
  // A job left open is finished, not dropped. Callers that need to know whether it went well must
  // call EndDoc themselves.
  if (started_) EndDoc();
}

bool PrintContext::StartDoc(const std::string& document_name) {
  if (started_) return false;
  if (printer_) {
    printer_->setDocName(QString::fromStdString(document_name));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
      painter_.reset();
      return false;
    }
  } else if (image_) {
    painter_ = std::make_unique<QPainter>(image_);
    painter_->setRenderHint(QPainter::TextAntialiasing);
    painter_->setRenderHint(QPainter::Antialiasing);
    // The page is drawn in the printer's pixels, shrunk to the picture.
    double scale = static_cast<double>(image_->width()) / page_.width();
    // For a page 4800 pixels wide and a picture of 1200 the factor is 0.25. It comes from the
    // widths alone, so the picture needs the page's proportions.
    painter_->scale(scale, scale);
  } else {
    return false;
  }
  started_ = true;
  pages_ = 0;
  return true;
}

bool PrintContext::StartPage() {
  if (!started_ || in_page_) return false;
  // QPrinter starts on its first page; every later one needs a new page.
  if (pages_ > 0 && printer_ && !printer_->newPage()) return false;
  // A picture holds one page, so a later page wipes the one before. The first is not wiped; the
  // caller hands over a picture already filled.
  if (image_ && pages_ > 0) image_->fill(Qt::white);
  in_page_ = true;
  ++pages_;
  // Font, colours and background mode start afresh on each page, so a view must select its font
  // again in every OnPrint.
  font_ = FontSpec{};
  text_color_ = Qt::black;
  bk_color_ = Qt::white;
  bk_mode_ = OPAQUE;
  return true;
}

// Nothing is sent to the printer here. The page break waits for the next StartPage, so the last
// page is not followed by an empty one.
bool PrintContext::EndPage() {
  if (!in_page_) return false;
  in_page_ = false;
  return true;
}

bool PrintContext::EndDoc() {
  if (!started_) return false;
  in_page_ = false;
  started_ = false;
  bool ok = painter_ ? painter_->end() : false;
  painter_.reset();
  return ok;
}

void PrintContext::AbortDoc() {
  // The printer must hear of the abort while the job is still active; EndDoc then ends the painter
  // and clears the flags.
  if (printer_ && started_) printer_->abort();
  EndDoc();
}

QRect PrintContext::GetClipBox() const { return QRect(QPoint(0, 0), page_); }
int PrintContext::horz_res() const { return page_.width(); }
int PrintContext::vert_res() const { return page_.height(); }
int PrintContext::pixels_per_inch_x() const { return dpi_; }
int PrintContext::pixels_per_inch_y() const { return dpi_; }

QFont PrintContext::qfont() const {
  QFont f(QString::fromStdString(font_.face));
  // When the face is missing, a font of its kind stands in.
  bool fixed = QString::fromStdString(font_.face).contains("Courier", Qt::CaseInsensitive);
  f.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  // A zero height takes 12 points; a negative one is the character height,
  // which is about 0.85 of the cell a positive one asks for.
  int h = font_.height;
  // At 600 dpi a zero height becomes 600 * 12 / 72 = 100, which the 85/100 below reduces to 85
  // pixels. A negative one goes to a cell height and back, and the integer divisions can cost a
  // pixel: -100 gives 117, then 99.
  if (h == 0) h = dpi_ * 12 / 72;
  if (h < 0) h = -h * 100 / 85;
  f.setPixelSize(std::max(1, h * 85 / 100));
  f.setWeight(font_.weight >= 700 ? QFont::Bold : font_.weight >= 600 ? QFont::DemiBold : QFont::Normal);
  f.setItalic(font_.italic);
  f.setUnderline(font_.underline);
  f.setStrikeOut(font_.strike_out);
  return f;
}

void PrintContext::SelectFont(const FontSpec& font) { font_ = font; }

// The font size is set in pixels, so the metrics are in page pixels and need no painter. A view
// can measure in OnBeginPrinting, before the first page.
int PrintContext::text_height() const {
  QFont f = qfont();
  return QFontMetrics(f).height();
}

int PrintContext::text_width(const std::string& text) const {
  return QFontMetrics(qfont()).horizontalAdvance(QString::fromStdString(text));
}

void PrintContext::TextOut(int x, int y, const std::string& text) {
  if (!painter_ || !in_page_) return;
  QFont f = qfont();
  painter_->setFont(f);
  QFontMetrics fm(f);
  QString s = QString::fromStdString(text);
  if (bk_mode_ == OPAQUE)
    painter_->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), bk_color_);
  painter_->setPen(text_color_);
  // y is the top of the text, while drawText wants the baseline: y = 100 with an ascent of 80
  // draws at 180.
  painter_->drawText(QPoint(x, y + fm.ascent()), s);
}

void PrintContext::DrawText(const std::string& text, QRect rect, unsigned format) {
  if (!painter_ || !in_page_) return;
  QFont f = qfont();
  painter_->setFont(f);
  int flags = 0;
  if (format & DT_CENTER) flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  // Vertical placement counts for a single line only. Other text starts at the top and wraps at
  // the rectangle's width, even if DT_VCENTER or DT_BOTTOM is set.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM) flags |= Qt::AlignBottom;
    else flags |= Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop | Qt::TextWordWrap;
  }
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  QString s = QString::fromStdString(text);
  if (bk_mode_ == OPAQUE) {
    QRect used = painter_->boundingRect(rect, flags, s);
    painter_->fillRect(used, bk_color_);
  }
  painter_->setPen(text_color_);
  painter_->drawText(rect, flags, s);
}

void PrintContext::FillRect(QRect rect, QColor color) {
  if (painter_ && in_page_) painter_->fillRect(rect, color);
}

void PrintContext::FrameRect(QRect rect, QColor color, int width, int height) {
  if (!painter_ || !in_page_) return;
  width = std::max(1, width);
  height = std::max(1, height);
  painter_->fillRect(QRect(rect.left(), rect.top(), rect.width(), height), color);
  // All four edges lie inside rect. QRect's bottom is the last row in it: a top of 0 and a height
  // of 100 give 99, so an edge 3 high starts at 97 and covers 97 to 99.
  painter_->fillRect(QRect(rect.left(), rect.bottom() - height + 1, rect.width(), height), color);
  painter_->fillRect(QRect(rect.left(), rect.top(), width, rect.height()), color);
  painter_->fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), color);
}

// --- a view's printing -----------------------------------------------------

bool View::OnPreparePrinting(PrintInfo& info) { return DoPreparePrinting(info); }

bool View::DoPreparePrinting(PrintInfo& info) {
  Application* app = Application::instance();
  if (info.preview || info.direct) {
    // Preview and direct printing use the printer chosen last.
    if (app) info.printer.printer_name = app->printer_name();
    return true;
  }
  PrintDialogRequest r;
  r.min_page = info.min_page;
  r.max_page = info.max_page;
  if (app) r.printer_name = app->printer_name();
  r.parent = frame_ ? frame_->window() : nullptr;
  auto choice = print_dialogs().Run(r);
  if (!choice) return false;
  info.printer = *choice;
  return true;
}

// OnBeginPrinting and OnEndPrinting come as a pair: once StartDoc has worked, the end step runs
// even if a page fails, and neither runs if the dialog is cancelled or StartDoc fails.
bool View::OnFilePrint(bool direct) {
  PrintInfo info;
  info.direct = direct;
  if (!OnPreparePrinting(info)) return false;
  WaitCursor wait;
  PrintContext dc(info.printer);
  if (!dc.StartDoc(info.document_name)) return false;
  info.draw_rect = dc.GetClipBox();
  OnBeginPrinting(dc, info);
  bool ok = true;
  // The limits are read before each page. With min_page 2 and max_page 4, OnPrint runs for pages
  // 2, 3 and 4; once continue_printing is cleared, no further page is started.
  for (int page = info.min_page; page <= info.max_page && info.continue_printing; ++page) {
    // A view that never said how many pages it has prints one.
    if (info.max_page == 0xFFFF && page != info.min_page) break;
    info.current_page = page;
    if (!dc.StartPage()) {
      ok = false;
      break;
    }
    OnPrint(dc, info);
    dc.EndPage();
  }
  OnEndPrinting(dc, info);
  // EndDoc stands first so that it runs even when ok is false.
  return dc.EndDoc() && ok;
}

bool View::OnFilePrintPreview() {
  if (!frame_ || frame_->InPreview()) return false;
  auto info = std::make_unique<PrintInfo>();
  info->preview = true;
  if (!OnPreparePrinting(*info)) return false;
  frame_->start_preview(this, std::move(info));
  return true;
}

// --- print preview ---------------------------------------------------------

namespace {
// The preview draws its pages at a quarter of the printer's resolution.
constexpr int kPreviewShrink = 4;
}  // namespace

std::string FrameWindow::Preview::page_text() const {
  // The first line of the page description names one page.
  std::string first = info_->page_description.substr(0, info_->page_description.find('\n'));
  return format_message(first, {static_cast<long long>(page_)});
}

bool FrameWindow::Preview::NextPage() {
  if (page_ >= count_) return false;
  ++page_;
  render();
  return true;
}

bool FrameWindow::Preview::PrevPage() {
  if (page_ <= 1) return false;
  --page_;
  render();
  return true;
}

QWidget* FrameWindow::Preview::widget() const { return host_; }

QImage FrameWindow::Preview::page_image() const { return image_; }

// Draws the current page from nothing each time, on a context of its own. OnBeginPrinting ran once
// in start_preview and is not repeated, so what the view worked out there must last until
// end_preview.
void FrameWindow::Preview::render() {
  QSize px = printable_pixels(600);
  QImage image(px / kPreviewShrink, QImage::Format_RGB32);
  image.fill(Qt::white);
  PrintContext dc(&image, info_->printer);
  dc.StartDoc(info_->document_name);
  info_->current_page = page_;
  info_->draw_rect = dc.GetClipBox();
  dc.StartPage();
  view_->OnPrint(dc, *info_);
  dc.EndPage();
  dc.EndDoc();
  image_ = image;
  // The whole page in sight: as high as the space the preview has.
  int room = host_->height() - page_label_->parentWidget()->height() - 8;
  // The first drawing comes right after the preview is put into the window, when its height may
  // not be settled. Half the picture's height stands in then, 787 pixels for a picture of 1575.
  if (room < 200) room = image.height() / 2;
  picture_->setPixmap(QPixmap::fromImage(image.scaledToHeight(room, Qt::SmoothTransformation)));
  picture_->adjustSize();
  page_label_->setText(QString::fromStdString(page_text()));
  actions_[AFX_ID_PREVIEW_NEXT]->setEnabled(page_ < count_);
  actions_[AFX_ID_PREVIEW_PREV]->setEnabled(page_ > 1);
}

void FrameWindow::OnSetPreviewMode(bool preview) {
  // The frame's own bars give way to the preview's bar, and come back as
  // they were.
  if (preview) {
    preview_bars_.clear();
    for (auto& t : toolbars_) {
      preview_bars_[t.get()] = t->IsVisible();
      ShowControlBar(t.get(), false);
    }
    preview_status_ = status_ && status_->IsVisible();
  } else {
    for (auto& t : toolbars_) ShowControlBar(t.get(), preview_bars_[t.get()]);
    ShowStatusBar(preview_status_);
  }
}

void FrameWindow::start_preview(View* view, std::unique_ptr<PrintInfo> info) {
  auto p = std::make_unique<Preview>();
  p->view_ = view;
  p->info_ = std::move(info);
  // Measure as the job would: the view's begin step on a page like the ones
  // it will draw.
  {
    QImage probe(printable_pixels(600) / kPreviewShrink, QImage::Format_RGB32);
    PrintContext dc(&probe, p->info_->printer);
    // StartDoc without StartPage: the view can measure, but whatever it tries to draw through the
    // context is dropped.
    dc.StartDoc(p->info_->document_name);
    p->info_->draw_rect = dc.GetClipBox();
    view->OnBeginPrinting(dc, *p->info_);
    dc.EndDoc();
  }
  p->count_ = std::max(1, p->info_->max_page - p->info_->min_page + 1);
  // 0xFFFF marks a range the view never set, here as in OnFilePrint, and gives one page instead of
  // tens of thousands.
  if (p->info_->max_page == 0xFFFF) p->count_ = 1;
  p->page_ = 1;

  p->host_ = new QWidget;
  auto* layout = new QVBoxLayout(p->host_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(p->host_);
  struct B {
    int id;
    const char* text;
  };
  static const B buttons[] = {{AFX_ID_PREVIEW_PRINT, "&Print..."},
                              {AFX_ID_PREVIEW_NEXT, "&Next Page"},
                              {AFX_ID_PREVIEW_PREV, "Pre&v Page"},
                              {AFX_ID_PREVIEW_CLOSE, "&Close"}};
  // Moving p into preview_ does not move the object itself, so this pointer holds until
  // end_preview destroys it.
  Preview* raw = p.get();
  for (const auto& b : buttons) {
    QAction* a = bar->addAction(QString::fromLatin1(b.text));
    int id = b.id;
    QObject::connect(a, &QAction::triggered, bar, [this, raw, id] {
      switch (id) {
        case AFX_ID_PREVIEW_NEXT: raw->NextPage(); break;
        case AFX_ID_PREVIEW_PREV: raw->PrevPage(); break;
        case AFX_ID_PREVIEW_PRINT: {
          // Fetched first, because end_preview destroys the object raw points to. The print then
          // starts over with an info of its own.
          View* v = raw->view_;
          end_preview();
          v->OnFilePrint(false);
          break;
        }
        default: end_preview(); break;
      }
    });
    p->actions_[id] = a;
  }
  p->page_label_ = new QLabel(bar);
  bar->addSeparator();
  bar->addWidget(p->page_label_);
  layout->addWidget(bar);
  auto* scroll = new QScrollArea(p->host_);
  scroll->setBackgroundRole(QPalette::Dark);
  scroll->setAlignment(Qt::AlignCenter);
  p->picture_ = new QLabel;
  p->picture_->setFrameStyle(QFrame::Box);
  scroll->setWidget(p->picture_);
  scroll->setWidgetResizable(false);
  layout->addWidget(scroll, 1);

  OnSetPreviewMode(true);
  // Taken out, not just replaced: setCentralWidget would delete the frame's old central widget.
  preview_saved_central_ = window_->takeCentralWidget();
  window_->setCentralWidget(p->host_);
  preview_ = std::move(p);
  preview_->render();
  preview_->picture_->adjustSize();
}

void FrameWindow::end_preview() {
  if (!preview_) return;
  // Emptied at once, so a nested call returns at the test above. p keeps the object alive to the
  // end of this method.
  auto p = std::move(preview_);
  {
    QImage probe(printable_pixels(600) / kPreviewShrink, QImage::Format_RGB32);
    PrintContext dc(&probe, p->info_->printer);
    p->view_->OnEndPrinting(dc, *p->info_);
  }
  // The preview's widgets go with the central widget they replaced.
  QWidget* host = window_->takeCentralWidget();
  // The host was taken out above, since setCentralWidget would otherwise delete it together with
  // the bar whose action may still be running. The saved widget is null if the window had none.
  if (preview_saved_central_) window_->setCentralWidget(preview_saved_central_);
  preview_saved_central_ = nullptr;
  // Later: the preview's own Close button may be what called us.
  if (host) host->deleteLater();
  OnSetPreviewMode(false);
  if (active_view_ && active_view_->widget()) active_view_->widget()->setFocus();
}

}  // namespace platform::ui

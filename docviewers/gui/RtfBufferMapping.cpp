/*
 * Converts a document model to the paragraphs of the toolkit's rich-text control and back. The
 * control holds coarser values than the model: tenths of a millimetre, whole points and tenths of
 * a line. ModelToBuffer therefore also stores the exact values as properties, and BufferToModel
 * takes them back where the control's rounded value still agrees with them; a value the user
 * changed is converted instead. Pictures travel as an index into the document the buffer was
 * filled from, so BufferToModel needs that document as its second argument.
 */
#include "docviewers/gui/RtfBufferMapping.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "docviewers/rtf/WordPadRules.h"
#include "imaging/PackedDib.h"
#include "imaging/PictureGate.h"
#include "imaging/gui/DibDraw.h"
#include "imaging/gui/MetaFileDraw.h"
#include "common/gui/ToolkitText.h"
#include "imaging/gui/PictureImage.h"

namespace orv::docviewers {
namespace {

using rtf::Align;
using rtf::PictureKind;

// Property names of a paragraph's exact twips and of a kept picture.
const wxString kLeftTwips = "orv-left-twips", kFirstTwips = "orv-first-twips", kRightTwips = "orv-right-twips",
               kTabTwips = "orv-tab-twips", kPicture = "orv-picture", kSizeTwips = "orv-size-twips",
               kObject = "orv-object", kBeforeTwips = "orv-before-twips", kAfterTwips = "orv-after-twips",
               kLineTwips = "orv-line-twips", kLineMultiple = "orv-line-multiple";

// The control's line spacing (tenths of a line) of spacing in multiples of 240; 0 for spacing the
// control cannot show (in twips).
int LineTenths(const rtf::ParaFormat& f) {
    // 240 units are one line, or 10 tenths, so the divisor is 24: 360 gives 15, and 276 gives
    // 11.5, rounded to 12. Spacing in twips returns 0, which SetParaFormat takes as nothing to set
    // and ParaFormatOf as nothing shown.
    return f.lineMultiple && f.lineSpacing > 0 ? int(std::lround(f.lineSpacing / 24.0)) : 0;
}

wxString ToWx(const std::string& utf8) {
    wxString s = orv::gui::ToolkitText(utf8);
    s.Replace(wxString(wxChar(rtf::kLineBreak)), wxString(wxUniChar(wxRichTextLineBreakChar)));
    return s;
}

std::string FromWx(const wxString& s) {
    std::string out = orv::gui::TextFromToolkit(s);
    for (char& c : out)
        if (c == char(wxRichTextLineBreakChar)) c = rtf::kLineBreak;
    return out;
}

// The stored twips when the control's tenths still come from them, else the tenths converted.
int32_t ExactTwips(const wxRichTextProperties& props, const wxString& name, int tenths) {
    // 100 twips show as 18 tenths, and 18 tenths alone would come back as 102. As long as the
    // control still says 18, the stored 100 is returned; once the user sets 20, the stored value
    // no longer agrees and 20 converts to 113.
    if (props.HasProperty(name)) {
        const auto twips = int32_t(props.GetPropertyLong(name));
        if (TwipsToTenthsMm(twips) == tenths) return twips;
    }
    return TenthsMmToTwips(tenths);
}

}  // namespace

void SetParaFormat(wxRichTextParagraph& para, const rtf::ParaFormat& f);

namespace {

// A picture as the control shows it: PNG and JPEG through the gate for pixels (their headers
// checked against a document picture's budget before a pixel is decoded), a DIB through the
// imaging readers, a Windows metafile played at its size on the page; an invalid image otherwise.
// A document's picture is shown at its size on a page: more pixels than this are refused.
constexpr uint64_t kMaxDocumentPicturePixels = uint64_t(1) << 26;

wxImage PictureImage(const rtf::Picture& pic, int width, int height) {
    wxImage image;
    if (pic.data.empty()) return image;
    wxLogNull quiet;
    switch (pic.kind) {
    case PictureKind::Png:
    case PictureKind::Jpeg: {
        img::DecodeLimits limits;
        limits.maxPixels = kMaxDocumentPicturePixels;
        const img::PictureLoad load = img::LoadPictureBytes(pic.data, limits);
        if (load.image) image = img::PictureToImage(*load.image);
        break;
    }
    case PictureKind::Dib:
        if (img::ValidateDib(pic.data.data(), pic.data.size()))
            image = img::DibToImage(orv::GlobalBlock::CopyOf(pic.data.data(), pic.data.size()));
        break;
    case PictureKind::Wmf: {
        img::CMetaFile meta;
        // Pictures of any size play into a bitmap of at most a page.
        const int w = std::min(width, 2000), h = std::min(height, 2800);
        if (!meta.LoadFromBytes(pic.data) || w <= 0 || h <= 0) break;
        wxBitmap bitmap(w, h, 24);
        {
            // The graphics context goes before the device context, and both before ConvertToImage:
            // the drawing has to be finished and the bitmap released before its pixels are read.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsRenderer::GetCairoRenderer()->CreateContext(dc));
            if (gc) img::DrawMetaFile(meta, *gc, wxRect(0, 0, w, h), 10);
        }
        image = bitmap.ConvertToImage();
        break;
    }
    default: break;
    }
    return image;
}

wxRichTextParagraph* MakeParagraph(const rtf::Paragraph& p, const rtf::Document& doc,
                                   wxRichTextParagraphLayoutBox& buffer) {
    auto* para = new wxRichTextParagraph(&buffer);
    SetParaFormat(*para, p.format);
    for (const rtf::Run& r : p.runs) {
        const wxRichTextAttr ca = CharAttr(r.format, doc);
        if (r.picture >= 0 && size_t(r.picture) < doc.pictures.size()) {
            const rtf::Picture& pic = doc.pictures[size_t(r.picture)];
            const auto [w, h] = rtf::PictureExtentTwips(pic);
            // 15 twips are one pixel at 96 per inch (1440 / 96), so a picture 2880 twips wide is
            // asked for at 192 pixels. A size that rounds down to 0 becomes 1.
            wxImage image = PictureImage(pic, std::max(1, w / 15), std::max(1, h / 15));
            // Remembers that the decoding failed, because image is valid again once the grey box
            // is made. Undecodable PNG or JPEG bytes must not go to the control as its own.
            const bool kept = !image.IsOk();
            if (!image.IsOk()) {
                // A picture the control cannot draw: a grey box, its bytes kept. The box is drawn
                // at the picture's size on the page; its own pixels are at most a page's (the
                // size is the document's claim).
                image.Create(std::clamp(w / 15, 1, 2000), std::clamp(h / 15, 1, 2800));
                image.SetRGB(wxRect(0, 0, image.GetWidth(), image.GetHeight()), 200, 200, 200);
            }
            wxRichTextAttr style(ca);
            wxRichTextImage* img = nullptr;
            wxRichTextImageBlock block;
            // The control keeps a PNG's or JPEG's own bytes, so that they are saved unchanged.
            if ((pic.kind == PictureKind::Png || pic.kind == PictureKind::Jpeg) && image.IsOk() && !pic.data.empty() &&
                !kept) {
                auto* data = new unsigned char[pic.data.size()];  // the block owns it (delete[])
                std::copy(pic.data.begin(), pic.data.end(), data);
                block.SetData(data);
                block.SetDataSize(pic.data.size());
                block.SetImageType(pic.kind == PictureKind::Png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG);
                img = new wxRichTextImage(block, para, &style);
            } else
                img = new wxRichTextImage(image, para, &style);
            // The shown size comes from the document, not from the pixels: 2880 twips are set as
            // 508 tenths of a millimetre, whatever the image's resolution.
            img->GetAttributes().GetTextBoxAttr().GetWidth().SetValue(TwipsToTenthsMm(w), wxTEXT_ATTR_UNITS_TENTHS_MM);
            img->GetAttributes().GetTextBoxAttr().GetHeight().SetValue(TwipsToTenthsMm(h), wxTEXT_ATTR_UNITS_TENTHS_MM);
            // The link back to the picture's own bytes. BufferToModel looks the index up in its
            // previous document, which is why a grey box or a played metafile is saved as it came.
            img->GetProperties().SetProperty(kPicture, long(r.picture));
            if (r.object >= 0) img->GetProperties().SetProperty(kObject, long(r.object));
            para->AppendChild(img);
            continue;
        }
        wxRichTextAttr style(ca);
        auto* text = new wxRichTextPlainText(ToWx(r.text), para, &style);
        // The control holds whole points: a half-point size travels as a property.
        if (r.format.sizeTwips > 0) text->GetProperties().SetProperty(kSizeTwips, long(r.format.sizeTwips));
        if (r.object >= 0) text->GetProperties().SetProperty(kObject, long(r.object));
        para->AppendChild(text);
    }
    // The control needs at least one child in a paragraph to measure it and to place the caret.
    // BufferToModel drops the empty text again.
    if (para->GetChildCount() == 0) para->AppendChild(new wxRichTextPlainText(wxEmptyString, para));
    return para;
}

}  // namespace

// An inch is 1440 twips or 254 tenths of a millimetre, so 720 twips are 127 tenths. One tenth is
// about 5.67 twips: going to tenths and back can move a value by up to 3 twips, a loss the stored
// properties make up for.
int TwipsToTenthsMm(int32_t twips) { return int(std::lround(double(twips) * 254.0 / 1440.0)); }
int32_t TenthsMmToTwips(int tenths) { return int32_t(std::lround(double(tenths) * 1440.0 / 254.0)); }

// Writes the measures twice: rounded into the attributes, which the control shows, and exact into
// the properties, which ParaFormatOf reads. The two must be set together, or the stored value no
// longer matches and is ignored.
void SetParaFormat(wxRichTextParagraph& para, const rtf::ParaFormat& f) {
    wxRichTextAttr& attr = para.GetAttributes();
    switch (f.align) {
    case Align::Left: attr.SetAlignment(wxTEXT_ALIGNMENT_LEFT); break;
    case Align::Right: attr.SetAlignment(wxTEXT_ALIGNMENT_RIGHT); break;
    case Align::Center: attr.SetAlignment(wxTEXT_ALIGNMENT_CENTRE); break;
    case Align::Justify: attr.SetAlignment(wxTEXT_ALIGNMENT_JUSTIFIED); break;
    }
    // The control's left indent is the first line's; its sub-indent that of the other lines.
    const int32_t start = f.leftIndent + f.firstLine;
    // With a left indent of 720 and a first line of -360 the first line starts at 360 and the
    // others 360 further in, so the control gets 360 and 360 (64 tenths each).
    attr.SetLeftIndent(TwipsToTenthsMm(start), TwipsToTenthsMm(-f.firstLine));
    attr.SetRightIndent(TwipsToTenthsMm(f.rightIndent));
    wxArrayInt tabs;
    for (int32_t t : f.tabs) tabs.Add(TwipsToTenthsMm(t));
    attr.SetTabs(tabs);
    if (f.bullet) {
        attr.SetBulletStyle(wxTEXT_ATTR_BULLET_STYLE_STANDARD);
        attr.SetBulletName("standard/circle");
    } else {
        attr.SetBulletStyle(wxTEXT_ATTR_BULLET_STYLE_NONE);
    }
    wxRichTextProperties& props = para.GetProperties();
    props.SetProperty(kLeftTwips, long(start));
    props.SetProperty(kFirstTwips, long(-f.firstLine));
    props.SetProperty(kRightTwips, long(f.rightIndent));
    wxArrayString tabTwips;
    for (int32_t t : f.tabs) tabTwips.Add(wxString::Format("%d", t));
    props.SetProperty(kTabTwips, tabTwips);
    attr.SetParagraphSpacingBefore(TwipsToTenthsMm(f.spaceBefore));
    attr.SetParagraphSpacingAfter(TwipsToTenthsMm(f.spaceAfter));
    props.SetProperty(kBeforeTwips, long(f.spaceBefore));
    props.SetProperty(kAfterTwips, long(f.spaceAfter));
    if (const int tenths = LineTenths(f)) attr.SetLineSpacing(tenths);
    // Spacing in twips stays with the paragraph for the file.
    props.SetProperty(kLineTwips, long(f.lineSpacing));
    props.SetProperty(kLineMultiple, f.lineMultiple);
}

rtf::ParaFormat ParaFormatOf(const wxRichTextParagraph& para) {
    const wxRichTextAttr& pa = para.GetAttributes();
    const wxRichTextProperties& props = para.GetProperties();
    rtf::ParaFormat f;
    if (pa.HasAlignment()) {
        switch (pa.GetAlignment()) {
        case wxTEXT_ALIGNMENT_RIGHT: f.align = Align::Right; break;
        case wxTEXT_ALIGNMENT_CENTRE: f.align = Align::Center; break;
        case wxTEXT_ALIGNMENT_JUSTIFIED: f.align = Align::Justify; break;
        default: f.align = Align::Left; break;
        }
    }
    const int32_t start = pa.HasLeftIndent() ? ExactTwips(props, kLeftTwips, pa.GetLeftIndent()) : 0;
    const int32_t sub = pa.HasLeftIndent() ? ExactTwips(props, kFirstTwips, pa.GetLeftSubIndent()) : 0;
    // The reverse of SetParaFormat: a start of 360 and a sub-indent of 360 give a first line of
    // -360 and a left indent of 720.
    f.firstLine = -sub;
    f.leftIndent = start + sub;
    f.rightIndent = pa.HasRightIndent() ? ExactTwips(props, kRightTwips, pa.GetRightIndent()) : 0;
    if (pa.HasTabs()) {
        const wxArrayString kept =
            props.HasProperty(kTabTwips) ? props.GetProperty(kTabTwips).GetArrayString() : wxArrayString();
        const wxArrayInt& tabs = pa.GetTabs();
        for (size_t i = 0; i < tabs.size() && f.tabs.size() < size_t(rtf::kMaxTabs); ++i) {
            long twips = 0;
            // Exact stops are matched by position. After a stop is added or removed, later ones
            // may no longer agree with the stored value at their place and are then converted from
            // tenths.
            if (i < kept.size() && kept[i].ToLong(&twips) && TwipsToTenthsMm(int32_t(twips)) == tabs[i])
                f.tabs.push_back(int32_t(twips));
            else
                f.tabs.push_back(TenthsMmToTwips(tabs[i]));
        }
    }
    f.bullet = pa.HasBulletStyle() && pa.GetBulletStyle() != wxTEXT_ATTR_BULLET_STYLE_NONE;
    if (pa.HasParagraphSpacingBefore()) f.spaceBefore = ExactTwips(props, kBeforeTwips, pa.GetParagraphSpacingBefore());
    if (pa.HasParagraphSpacingAfter()) f.spaceAfter = ExactTwips(props, kAfterTwips, pa.GetParagraphSpacingAfter());
    if (props.HasProperty(kLineTwips)) {
        f.lineSpacing = int32_t(props.GetPropertyLong(kLineTwips));
        f.lineMultiple = props.GetPropertyBool(kLineMultiple);
    }
    // Spacing changed in the control: in lines.
    const int wanted = LineTenths(f), shown = pa.HasLineSpacing() ? pa.GetLineSpacing() : 0;
    // Unset and 10 tenths both mean single spacing. When the stored spacing is in twips (wanted is
    // 0) and the control says single, nothing was changed and the twips stay; when a multiple
    // shown as 15 was stored, single resets it to 0.
    const bool single = shown <= 0 || shown == wxTEXT_ATTR_LINE_SPACING_NORMAL;
    if (shown != wanted && !(single && wanted == 0)) {
        f.lineSpacing = single ? 0 : shown * 24;
        f.lineMultiple = !single;
    }
    return f;
}

wxRichTextAttr CharAttr(const rtf::CharFormat& f, const rtf::Document& doc) {
    wxRichTextAttr a;
    if (f.font >= 0 && size_t(f.font) < doc.fonts.size())
        a.SetFontFaceName(orv::gui::ToolkitText(doc.fonts[size_t(f.font)].name));
    // Rounds to whole points: 210 twips (10.5 points) become 220 / 20 = 11, and sizes under half a
    // point become 1.
    if (f.sizeTwips > 0) a.SetFontPointSize(std::max(1, (f.sizeTwips + 10) / 20));
    if (f.bold) a.SetFontWeight(wxFONTWEIGHT_BOLD);
    if (f.italic) a.SetFontStyle(wxFONTSTYLE_ITALIC);
    if (f.underline) a.SetFontUnderlined(true);
    if (f.strike) {
        a.SetTextEffects(wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
        a.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
    }
    // A colour is packed as red, green, blue from the high byte down: 0xFF8000 is 255, 128, 0. A
    // negative value sets no colour.
    if (f.color >= 0) a.SetTextColour(wxColour((f.color >> 16) & 255, (f.color >> 8) & 255, f.color & 255));
    if (!f.link.empty()) a.SetURL(orv::gui::ToolkitText(f.link));
    return a;
}

// Reads a format from attributes that already combine paragraph and run. The font becomes an index
// into doc's table, so doc has to be the document that will hold the run, not the previous one.
rtf::CharFormat CharFormatOf(const wxRichTextAttr& a, rtf::Document& doc) {
    rtf::CharFormat f;
    if (a.HasFontFaceName() && !a.GetFontFaceName().empty())
        f.font = doc.FontIndex(orv::gui::TextFromToolkit(a.GetFontFaceName()));
    if (a.HasFontPointSize()) f.sizeTwips = a.GetFontSize() * 20;
    f.bold = a.HasFontWeight() && a.GetFontWeight() >= wxFONTWEIGHT_BOLD;
    f.italic = a.HasFontItalic() && a.GetFontStyle() != wxFONTSTYLE_NORMAL;
    f.underline = a.HasFontUnderlined() && a.GetFontUnderlined();
    f.strike = a.HasTextEffects() && (a.GetTextEffectFlags() & wxTEXT_ATTR_EFFECT_STRIKETHROUGH) &&
               (a.GetTextEffects() & wxTEXT_ATTR_EFFECT_STRIKETHROUGH);
    if (a.HasTextColour() && a.GetTextColour().IsOk()) {
        const wxColour c = a.GetTextColour();
        f.color = int32_t((c.Red() << 16) | (c.Green() << 8) | c.Blue());
    }
    if (a.HasURL()) f.link = orv::gui::TextFromToolkit(a.GetURL());
    return f;
}

void ModelToBuffer(const rtf::Document& doc, wxRichTextParagraphLayoutBox& buffer) {
    // The control keeps every picture as PNG (or JPEG) bytes: without these handlers it shows
    // none of them.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    buffer.DeleteChildren();
    for (const rtf::Paragraph& p : doc.paragraphs) buffer.AppendChild(MakeParagraph(p, doc, buffer));
    // An empty document still gets one empty paragraph, so that there is a line for the caret.
    if (buffer.GetChildCount() == 0) buffer.AppendChild(MakeParagraph({}, doc, buffer));
    // AppendChild only links the paragraphs in. Their text positions are counted here, and the
    // layout is then marked as out of date; both need the complete list.
    buffer.UpdateRanges();
    buffer.Invalidate(wxRICHTEXT_ALL);
}

// Builds a new document from what the control holds now. Encoding, line ends and the object table
// come from previous, so stored object indexes stay valid; pictures are collected anew in the
// order of the runs, so those deleted in the control drop out.
rtf::Document BufferToModel(const wxRichTextParagraphLayoutBox& buffer, const rtf::Document& previous) {
    rtf::Document doc;
    doc.textEncoding = previous.textEncoding;
    doc.usesCrLf = previous.usesCrLf;
    doc.objects = previous.objects;
    for (wxRichTextObjectList::compatibility_iterator node = buffer.GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        const auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        const wxRichTextAttr& pa = para->GetAttributes();
        rtf::Paragraph p;
        p.format = ParaFormatOf(*para);
        for (wxRichTextObjectList::compatibility_iterator c = para->GetChildren().GetFirst(); c; c = c->GetNext()) {
            const wxRichTextObject* obj = c->GetData();
            // A run's format: the paragraph's character attributes with the run's own on top.
            wxRichTextAttr ca(pa);
            ca.Apply(obj->GetAttributes());
            rtf::Run run;
            run.format = CharFormatOf(ca, doc);
            const wxRichTextProperties& op = obj->GetProperties();
            if (run.format.sizeTwips > 0 && op.HasProperty(kSizeTwips)) {
                const auto kept = int32_t(op.GetPropertyLong(kSizeTwips));
                // The stored size counts only if it would still be shown as the control's size:
                // 210 rounds to 11 points or 220, which matches 220; after a change to 12 points
                // (240) it does not, and 240 stays.
                if (std::max(1, (kept + 10) / 20) * 20 == run.format.sizeTwips) run.format.sizeTwips = kept;
            }
            if (op.HasProperty(kObject)) {
                const long object = op.GetPropertyLong(kObject);
                if (object >= 0 && size_t(object) < doc.objects.size()) run.object = int32_t(object);
            }
            if (const auto* text = RichTextAs<wxRichTextPlainText>(obj)) {
                run.text = FromWx(text->GetText());
                if (run.text.empty()) continue;
            } else if (const auto* img = RichTextAs<wxRichTextImage>(obj)) {
                const wxRichTextProperties& ip = img->GetProperties();
                const long kept = ip.HasProperty(kPicture) ? ip.GetPropertyLong(kPicture) : -1;
                // The picture is copied with its bytes untouched, whatever the control made of it.
                // An image duplicated in the control with its properties carries the same index
                // and gets its own copy.
                if (kept >= 0 && size_t(kept) < previous.pictures.size()) {
                    doc.pictures.push_back(previous.pictures[size_t(kept)]);
                } else {
                    // A picture pasted or inserted in the control: stored as PNG.
                    rtf::Picture pic;
                    pic.kind = PictureKind::Png;
                    wxRichTextImageBlock block = const_cast<wxRichTextImage*>(img)->GetImageBlock();
                    if (block.IsOk() && block.GetImageType() == wxBITMAP_TYPE_PNG) {
                        pic.data.assign(block.GetData(), block.GetData() + block.GetDataSize());
                    } else if (block.IsOk() && block.GetImageType() == wxBITMAP_TYPE_JPEG) {
                        pic.kind = PictureKind::Jpeg;
                        pic.data.assign(block.GetData(), block.GetData() + block.GetDataSize());
                    }
                    if (pic.data.empty()) continue;
                    doc.pictures.push_back(std::move(pic));
                }
                run.picture = int32_t(doc.pictures.size() - 1);
            } else {
                continue;
            }
            p.runs.push_back(std::move(run));
        }
        doc.paragraphs.push_back(std::move(p));
    }
    // Comes last, once the runs have their final formats and picture indexes.
    doc.MergeRuns();
    return doc;
}

}  // namespace orv::docviewers

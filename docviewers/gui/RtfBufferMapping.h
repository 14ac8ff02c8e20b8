// The one mapping between the word processor's document and the rich-text control's buffer.
// The control measures indents and tabs in tenths of a millimetre, the document in twips: the
// exact twips travel with each paragraph as properties and are used again while the control's
// value still matches them, so a document shown and taken back unchanged stays the same.
// Pictures the control cannot show (metafiles) keep their bytes the same way.
#pragma once

#include <wx/object.h>

#include "docviewers/rtf/RtfModel.h"

class wxRichTextParagraphLayoutBox;
class wxRichTextAttr;
class wxRichTextParagraph;

namespace orv::docviewers {

// Replaces the buffer's content with the document's paragraphs.
void ModelToBuffer(const rtf::Document& doc, wxRichTextParagraphLayoutBox& buffer);
// The buffer's content as a document (the encoding of `previous` is kept for plain text).
rtf::Document BufferToModel(const wxRichTextParagraphLayoutBox& buffer, const rtf::Document& previous = {});

// A run's format as the control's attributes, and back (`fonts` gets new faces).
wxRichTextAttr CharAttr(const rtf::CharFormat& format, const rtf::Document& doc);
rtf::CharFormat CharFormatOf(const wxRichTextAttr& attr, rtf::Document& doc);

// A paragraph's format, and setting it (attributes and the exact twips).
rtf::ParaFormat ParaFormatOf(const wxRichTextParagraph& para);
void SetParaFormat(wxRichTextParagraph& para, const rtf::ParaFormat& format);

// The object as a T when it is one (wxDynamicCast's static_cast first is undefined for others).
template <class T>
T* RichTextAs(wxObject* object) {
    return object && object->IsKindOf(wxCLASSINFO(T)) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* RichTextAs(const wxObject* object) {
    return object && object->IsKindOf(wxCLASSINFO(T)) ? static_cast<const T*>(object) : nullptr;
}

int TwipsToTenthsMm(int32_t twips);
int32_t TenthsMmToTwips(int tenths);

}  // namespace orv::docviewers

// The word lists of the syntax parsers: null-terminated arrays of texts.
#pragma once

namespace orv::keywords {

// Declares the word lists that the parsers load into their lookup tables. The arrays are declared
// without a size, so sizeof cannot be used on them here and a reader has to walk each one to its
// closing null. The extern matters at the definitions too: a const array at namespace scope is
// local to its source file unless a declaration like these is in view.
extern const char* const CppKeywords[];
extern const char* const CppUserTypes[];
extern const char* const HtmlTags[];
extern const char* const HtmlAttributes[];
extern const char* const HtmlEntities[];
extern const char* const BasicKeywords[];
extern const char* const BatchInternalCommands[];
// The batch parser also tries a word with its ".com" or ".exe" ending removed, so a bare command
// name here covers those spellings too.
extern const char* const BatchExternalCommands[];
extern const char* const DclTiles[];
extern const char* const DclPredefinedTiles[];
extern const char* const DclAttributes[];
extern const char* const FortranKeywords[];
extern const char* const JavaKeywords[];
extern const char* const LispFunctions[];
extern const char* const PascalKeywords[];
extern const char* const PerlKeywords[];
extern const char* const PhpKeywords[];
extern const char* const PhpWordOperators[];
extern const char* const PhpConstants[];
extern const char* const PythonKeywords[];
extern const char* const PythonSysNames[];
extern const char* const PythonSpecialNames[];
extern const char* const RexxKeywords[];
extern const char* const RexxObjectWords[];
extern const char* const RcKeywords[];
extern const char* const RcUserWords[];
extern const char* const SgmlTags[];
extern const char* const SgmlAttributes[];
extern const char* const ShellKeywords[];
extern const char* const ShellCommands[];
extern const char* const SiodFunctions[];
extern const char* const SiodMathWords[];
extern const char* const SiodSpecialNames[];
extern const char* const SqlKeywords[];
extern const char* const SqlTypes[];
extern const char* const TclKeywords[];
extern const char* const TexCommands[];
extern const char* const LatexCommands[];

}  // namespace orv::keywords

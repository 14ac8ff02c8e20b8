// The word lists of the syntax parsers. Entries stand as the lists have always had them,
// duplicates and entries that can never match a single word included.
#include "texteditor/parsers/KeywordTables.h"

namespace orv::keywords {

// Holds plain word lists, one or more per language, meant to be walked from the first entry up to
// the closing nullptr. No length is stored beside them, so a list that lost its nullptr would be
// read past its end. The literals have static lifetime and the arrays are constant data, so
// nothing has to run before the first lookup and nothing has to be freed. Order differs from list
// to list, which rules out a binary search. Keep the comma between entries: two adjacent literals
// such as "new" "try" compile without complaint into the single word "newtry".
const char* const CppKeywords[] = {
    "_asm", "__asm", "_far16", "__far16", "enum", "__multiple_inheritance", "template", "auto",
    "__except", "__single_inheritance", "this", "__based", "explicit", "__virtual_inheritance",
    "thread", "bool", "extern", "mutable", "throw", "break", "false", "naked", "true", "case",
    "_fastcall", "__fastcall", "namespace", "try", "catch", "__finally", "new", "__try", "__cdecl",
    "__pascal", "_cdecl", "_pascal", "float", "operator", "typedef", "char", "for", "private",
    "typeid", "class", "friend", "protected", "typename", "const", "goto", "public", "union",
    "const_cast", "if", "register", "unsigned", "continue", "inline", "reinterpret_cast", "using",
    "__declspec", "__inline", "return", "uuid", "default", "int", "short", "__uuidof", "delete",
    "__int8", "signed", "virtual", "_export", "__export", "dllexport", "__int16", "sizeof", "void",
    "dllimport", "__int32", "static", "volatile", "do", "__int64", "static_cast", "wmain", "double",
    "__leave", "_stdcall", "__stdcall", "_syscall", "__syscall", "while", "dynamic_cast", "long",
    "struct", "xalloc", "else", "main", "switch", "interface", "persistent", "_persistent",
    "transient", "depend", "ondemand", "transient", "cset", "useindex", "indexdef", nullptr};

// Case separates these words from CppKeywords: BOOL, CHAR, INT and TRUE stand here, bool, char,
// int and true there. A comparison that ignored case would find TRUE in both lists, and the result
// would then depend on which list is asked first. A namespace-scope const array like this one has
// internal linkage unless an earlier declaration says extern, so a new list needs its extern
// declaration in the header before other source files can link to it.
const char* const CppUserTypes[] = {
    "LPTSTR", "LPCTSTR", "LPWSTR", "LPCWSTR", "LPTSTR", "LPCTSTR", "CHAR", "WCHAR", "TCHAR", "BYTE",
    "BOOL", "TRUE", "FALSE", "INT", "UINT", "WORD", "DWORD", "WPARAM", "LPARAM", "LRESULT",
    "CString", nullptr};

// Names are stored in upper case and without angle brackets or slash, so lower-case markup matches
// only if the comparison ignores case. Not every entry is an element: DOCTYPE and PUBLIC belong to
// the document type declaration, and ONCLICK is an attribute. Digits are part of a word here,
// since H1 to H6 are separate entries. The match has to cover the whole word, because BASE is also
// the beginning of BASEFONT and B the beginning of BODY.
const char* const HtmlTags[] = {
    "DOCTYPE", "PUBLIC", "FRAME", "FRAMESET", "NOFRAMES", "HEAD", "TITLE", "ISINDEX", "META",
    "LINK", "BASE", "SCRIPT", "STYLE", "BODY", "H1", "H2", "H3", "H4", "H5", "H6", "UL", "OL",
    "DIR", "MENU", "LI", "DL", "DT", "DD", "P", "PRE", "BLOCKQUOTE", "ADDRESS", "DIV", "SPAN",
    "CENTER", "HR", "FORM", "TABLE", "LEFT", "RIGHT", "TOP", "EM", "STRONG", "DFN", "CODE", "SAMP",
    "KBD", "VAR", "CITE", "TT", "I", "B", "U", "STRIKE", "BIG", "SMALL", "SUB", "SUP", "A",
    "BASEFONT", "IMG", "APPLET", "PARAM", "FONT", "BR", "MAP", "AREA", "INPUT", "SELECT", "OPTION",
    "TEXTAREA", "ONCLICK", "CAPTION", "TR", "TH", "TD", "HTML", nullptr};

// LINK and CODE stand both here and in HtmlTags, so the word alone does not tell a tag from an
// attribute; its place inside the angle brackets has to decide. HTTP-EQUIV needs a scan that keeps
// the hyphen in the word, and ADD_DATE one that keeps the underscore. The order is two
// alphabetical runs, ACTION to WIDTH and then ADD_DATE to VSPACE, so look through both before
// adding a name.
const char* const HtmlAttributes[] = {
    "ACTION", "ALIGN", "ALINK", "BACKGROUND", "BGCOLOR", "COLOR", "COMPACT", "CONTENT", "ENCTYPE",
    "FACE", "HEIGHT", "HREF", "HTTP-EQUIV", "LINK", "METHOD", "NAME", "PROMPT", "REL", "REV",
    "START", "TEXT", "TYPE", "VALUE", "VLINK", "WIDTH", "ADD_DATE", "ALT", "BORDER", "CELLPADDING",
    "CELLSPACING", "CHECKED", "CLEAR", "CODE", "CODEBASE", "COLS", "COLSPAN", "COORDS", "FOLDED",
    "HSPACE", "ISMAP", "LAST_MODIFIED", "LAST_VISIT", "MAXLENGTH", "MULTIPLE", "NORESIZE",
    "NOSHADE", "NOWRAP", "ROWS", "ROWSPAN", "SELECTED", "SHAPE", "SIZE", "SRC", "TARGET", "USEMAP",
    "VALIGN", "VSPACE", nullptr};

// Entity names are stored without the leading ampersand and the closing semicolon, which the
// caller has to strip: for &eacute; the word to look up is eacute. Case carries meaning, as Eacute
// and eacute, or ETH and eth, are different characters, so folding case would accept spellings
// such as EACUTE that name no entity. The names cover the Latin-1 characters plus quot, amp, lt
// and gt; later HTML names such as euro are not found, nor are numeric references.
const char* const HtmlEntities[] = {
    "nbsp", "quot", "amp", "lt", "lt", "gt", "copy", "reg", "acute", "laquo", "raquo", "iexcl",
    "iquest", "Agrave", "agrave", "Aacute", "aacute", "Acirc", "acirc", "Atilde", "atilde", "Auml",
    "auml", "Aring", "aring", "AElig", "aelig", "Ccedil", "ccedil", "ETH", "eth", "Egrave",
    "egrave", "Eacute", "eacute", "Ecirc", "ecirc", "Euml", "euml", "Igrave", "igrave", "Iacute",
    "iacute", "Icirc", "icirc", "Iuml", "iuml", "Ntilde", "ntilde", "Ograve", "ograve", "Oacute",
    "oacute", "Ocirc", "ocirc", "Otilde", "otilde", "Ouml", "ouml", "Oslash", "oslash", "Ugrave",
    "ugrave", "Uacute", "uacute", "Ucirc", "ucirc", "Uuml", "uuml", "Yacute", "yacute", "yuml",
    "THORN", "thorn", "szlig", "sect", "para", "micro", "brvbar", "plusmn", "middot", "uml",
    "cedil", "ordf", "ordm", "not", "shy", "macr", "deg", "sup1", "sup2", "sup3", "frac14",
    "frac12", "frac34", "times", "divide", "cent", "pound", "curren", "yen", nullptr};

// Words are written in mixed case while Basic itself ignores case, so a source with IF or dim
// matches only through a comparison that ignores case too. LCase$, Left$ and Input# carry their
// suffix character. A scan that ends a word before such a character still succeeds, because LCase,
// Left and Input are listed as well: Left$ is then read as Left and found. Some words, among them
// If, End and While, occur twice; to remove one, delete both entries.
const char* const BasicKeywords[] = {
    "If", "Function", "Else", "End", "For", "Next", "While", "Wend", "SMDoMenu", "GetAttrType",
    "GetAttrName", "GetAttrValString", "GetAttrValFloat", "GetAttrValInt", "GetAttrValBool",
    "GetAttrValEnumInt", "GetAttrValEnumString", "GetClassId", "GetGeoType", "SetAttrValString",
    "SetAttrValInt", "SetAttrValFloat", "SetAttrValBool", "SetAttrValEnumString",
    "SetAttrValEnumInt", "CreateVerifyItem", "VerifyCardinalities", "As", "Abs", "AppActivate",
    "Asc", "Atn", "Beep", "Call", "CDbl", "ChDir", "ChDrive", "CheckBox", "Chr", "CInt", "CLng",
    "Close", "Const", "Cos", "CreateObject", "CSng", "CStr", "CVar", "CurDir", "Date", "Declare",
    "Dialog", "Dim", "Dir", "DlgEnable", "DlgText", "DlgVisible", "Do", "Double", "Loop", "End",
    "EOF", "Erase", "Exit", "Exp", "FileCopy", "FileLen", "Fix", "For", "To", "Step", "Next",
    "Format", "Function", "GetObject", "Global", "GoSub", "Return", "GoTo", "Hex", "Hour", "If",
    "Then", "Else", "Input", "InputBox", "InStr", "Int", "IsDate", "IsEmpty", "IsNull", "IsNumeric",
    "Kill", "LBound", "LCase", "LCase$", "Left", "Left$", "Len", "Let", "Line", "Input#", "Log",
    "Long", "Mid", "Minute", "MkDir", "Month", "MsgBox", "Name", "Now", "Oct", "On", "Error",
    "Open", "Option", "Base", "Print", "Print", "Rem", "Right", "RmDir", "Rnd", "Second", "Seek",
    "Seek", "Select Case", "SendKeys", "Set", "Shell", "Sin", "Space", "Sqr", "Static", "Stop",
    "Str", "StrComp", "String", "StringFunction", "Sub", "Tan", "Text", "TextBox", "Time",
    "TimeSerial", "TimeValue", "Trim", "LTrim", "RTrim", "Type", "UBound", "UCase", "Val",
    "VarType", "While", "Wend", "With", "Write", "Year", nullptr};

// Holds more than the commands of the standard Windows interpreter: IFF, GOSUB and DRAWBOX, for
// instance, belong to extended command shells. HELP, MOVE and TREE are also in
// BatchExternalCommands, so for these three the list that is searched first decides how the word
// is classed. The entry "?" is not a letter or digit, so it can be found only if the scan passes
// punctuation on as a word. Batch files ignore case, and the upper-case entries call for a
// comparison that does the same.
const char* const BatchInternalCommands[] = {
    "?", "CALL", "CD", "CDD", "CHCP", "CLS", "COLOR", "COPY", "CTTY", "DATE", "DEL", "DELAY",
    "DESCRIBE", "DIR", "DIRHISTORY", "DIRS", "DO", "DRAWBOX", "DRAWHLINE", "DRAWVLINE", "ECHO",
    "ECHOERR", "ECHOS", "ECHOSERR", "ENDLOCAL", "ERASE", "ESET", "EXCEPT", "EXIT", "FFIND", "FOR",
    "FREE", "GLOBAL", "GOSUB", "GOTO", "HELP", "HISTORY", "IF", "IFF", "INKEY", "INPUT", "KEYBD",
    "KEYSTACK", "LH", "LOADHIGH", "LIST", "LOADBTM", "LOCK", "LOG", "MD", "MKDIR", "MEMORY", "MOVE",
    "ON", "OPTION", "PATH", "PAUSE", "POPD", "PROMPT", "PUSHD", "QUIT", "RD", "REBOOT", "REM",
    "REN", "RENAME", "RETURN", "SCREEN", "SCRPUT", "SELECT", "SET", "SETDOS", "SETLOCAL", "SHIFT",
    "START", "SWAPPING", "SWITCH", "TEE", "TEXT", "TIME", "TIMER", "TOUCH", "TREE", "TRUENAME",
    "TYPE", "UNALIAS", "UNLOCK", "UNSET", "VER", "VERIFY", "VOL", "VSCRPUT", "Y", nullptr};

// Program names are stored without a file extension. XCOPY in a batch file matches directly,
// whereas XCOPY.EXE matches only if the scan ends the word at the dot. The same goes for a path in
// front of the name: the word has to start after the last backslash. EMM386 shows that digits
// belong to the word.
const char* const BatchExternalCommands[] = {
    "APPEND", "ATTRIB", "BUSETUP", "CHKDSK", "CHOICE", "COMMAND", "DEBUG", "DEFRAG", "DELOLDOS",
    "DELTREE", "DISKCOMP", "DISKCOPY", "DOSKEY", "DRVSPACE", "EDIT", "EMM386", "EXPAND", "FASTHELP",
    "FASTOPEN", "FC", "FDISK", "FIND", "FORMAT", "GRAPHICS", "HELP", "INTERLNK", "INTERSVR", "KEYB",
    "LABEL", "LOADFIX", "MEM", "MEMMAKER", "MODE", "MORE", "MOUSE", "MOVE", "MSAV", "MSBACKUP",
    "MSCDEX", "MSD", "MWAV", "MWAVTSR", "MWBACKUP", "MWUNDEL", "NLSFUNC", "POWER", "PRINT",
    "QBASIC", "REPLACE", "RESTORE", "SCANDISK", "SETUP", "SETVER", "SHARE", "SIZER", "SMARTDRV",
    "SMARTMON", "SORT", "SUBST", "SYS", "TREE", "UNDELETE", "UNFORMAT", "UNINSTAL", "VSAFE",
    "XCOPY", nullptr};

// The three DCL lists share no word, so a name falls into at most one of them and the order in
// which they are searched does not change the result. That holds as long as a new name is added to
// one list only. Underscores are part of the names: split at the underscore, list_box would give
// list, which is an entry of DclAttributes, and box, which is in none of the three.
const char* const DclTiles[] = {
    "boxed_column", "boxed_radio_column", "boxed_radio_row", "boxed_row", "button", "column",
    "concatenation", "dialog", "edit_box", "image", "list_box", "paragraph", "popup_list",
    "radio_button", "row", "slider", "spacer", "text_part", "text", "toggle", nullptr};

// Several names extend one another or an entry of DclTiles: ok_cancel begins ok_cancel_err and
// ok_cancel_help_info, and spacer begins spacer_0. The longer form does not consistently come
// first, since ok_cancel stands after ok_cancel_help_info but before ok_cancel_err. A search that
// accepted the first matching prefix would therefore stop at ok_cancel when the text reads
// ok_cancel_err; the whole word has to be equal.
const char* const DclPredefinedTiles[] = {
    "spacer_0", "spacer_1", "default_button", "retirement_button", "ok_cancel_help_errtile",
    "ok_cancel_help_info", "ok_cancel", "ok_cancel_err", "ok_cancel_help", "ok_only", "ok_button",
    "cancel_button", "help_button", "info_button", "errtile", "image_button", "radio_column",
    "radio_row", nullptr};

// Happens to be in alphabetical order, unlike many of its neighbours, so a new attribute has an
// obvious place, but code shared with the other lists must not count on it. Words such as key,
// label, list and value are ordinary names as well; the lookup sees just the word and cannot tell
// whether an assignment follows it.
const char* const DclAttributes[] = {
    "action", "alignment", "allow_accept", "aspect_ratio", "big_increment", "children_alignment",
    "children_fixed_height", "children_fixed_width", "edit_limit", "edit_width", "fixed_height",
    "fixed_width", "height", "initial_focus", "is_bold", "is_cancel", "is_default", "is_enabled",
    "is_tab_stop", "key", "label", "layout", "list", "max_value", "min_value", "mnemonic",
    "multiple_select", "small_increment", "tabs", "value", "width", nullptr};

// The logical operators .and., .or. and .not. are stored with their dots, so the scan has to keep
// the dots in the word; a bare and is not an entry. Compound statements appear joined and in
// parts: enddo is found as one word, and end do as the two entries end and do. The same works for
// goto, elseif, blockdata and doubleprecision. Fortran ignores case, so upper-case sources match
// these lower-case entries only through a comparison that ignores case.
const char* const FortranKeywords[] = {
    "abs", "achar", "acos", "adjustl", "adjustr", "aimag", "aint", "all", "allocatable", "allocate",
    "allocated", ".and.", "anint", "any", "asin", "assignment", "associated", "atan", "atan2",
    "backspace", "bit_size", "block", "blockdata", "btest", "call", "random_number", "random_seed",
    "system_clock", "call", "case", "ceiling", "char", "character", "close", "cmplx", "common",
    "complex", "conjg", "contains", "continue", "cos", "cosh", "count", "cshift", "cycle", "data",
    "date_and_time", "dble", "deallocate", "default", "digits", "dim", "dimension", "do",
    "dot_product", "double", "doubleprecision", "dprod", "else", "elseif", "elsewhere", "end",
    "endblock", "endblockdata", "enddo", "endfile", "endif", "endinterface", "endselect", "endtype",
    "endwhere", "entry", "eoshift", "epsilon", "equivalence", "exit", "exp", "exponent", "external",
    "file", "floor", "format.", "fraction", "function", "go", "goto", "huge", "iachar", "iand",
    "ibclr", "ibits", "ibset", "ichar", "ieor", "if", "implicit", "in", "index", "inout", "inquire",
    "int", "integer", "intent", "interface", "intrinsic", "iolength", "ior", "ishftc", "ishift",
    "kind", "lbound", "len", "len_trim", "lge", "lgt", "lle", "llt", "log", "log10", "logical",
    "matmul", "max", "maxexponent", "maxloc", "maxval", "merge", "min", "minexponent", "minloc",
    "minval", "mod", "module", "modulo", "mvbits", "namelist", "nearest", "nint", "none", ".not.",
    "nullify", "only", "open", "operator", "optional", ".or.", "out", "pack", "parameter",
    "pointer", "precision", "present", "print", "private", "procedure", "product", "program",
    "public", "radix", "rangereal", "read", "real", "recursive", "repeat", "reshape", "result",
    "return", "rewrind", "rrspacing", "save", "scale", "scan", "select", "selectcase",
    "selected_int_kind", "selected_real_kind", "sequence", "set_exponent", "shape", "sign", "sin",
    "sinh", "size", "spacing", "spread", "sqrt", "stop", "subroutine", "sum", "tan", "tanh",
    "target", "then", "tiny", "to", "transfer", "transpose", "trim", "type", "unbound", "unpack",
    "use", "verify", "where", "while", "write", nullptr};

// Java is case-sensitive and its keywords are lower case, so an exact comparison is right here.
// The literals true, false and null are in the list and are classed like the keywords. The order
// is alphabetical down columns of five read row by row: abstract, boolean and break are entries 1,
// 6 and 11. Words the language gained later, such as enum and assert, are absent and are treated
// as ordinary names.
const char* const JavaKeywords[] = {
    "abstract", "default", "goto", "null", "synchronized", "boolean", "do", "if", "package", "this",
    "break", "double", "implements", "private", "threadsafe", "byte", "else", "import", "protected",
    "throw", "byvalue", "extends", "instanceof", "public", "transient", "case", "false", "int",
    "return", "true", "catch", "final", "interface", "short", "try", "char", "finally", "long",
    "static", "void", "class", "float", "native", "super", "while", "const", "for", "new", "switch",
    "continue", nullptr};

// Names contain hyphens, underscores and digits, as in read-char, set_tile and prin1, so the scan
// must not end a word at any of these. Where one name begins another the longer one mostly comes
// first, for example equal before eq and expt before exp. That order is not strict, as nentsel
// stands before nentselp, so a lookup by prefix would cut nentselp short; compare whole words.
// AutoLISP ignores case in symbol names, which the comparison has to allow for.
const char* const LispFunctions[] = {
    "abs", "acad_colordlg", "acad_helpdlg", "acad_strlsort", "action_tile", "add_list", "ads",
    "alert", "alloc", "and", "angle", "angtof", "angtos", "append", "apply", "arxload", "arxunload",
    "arx", "ascii", "assoc", "atan", "atof", "atoi", "atoms-family", "atom", "autoarxload",
    "autoload", "autoxload", "boole", "boundp", "caaaar", "caaadr", "caaar", "caadar", "caaddr",
    "caadr", "caar", "cadaar", "cadadr", "cadar", "caddar", "cadddr", "caddr", "cadr", "car",
    "cdaaar", "cdaadr", "cdaar", "cdadar", "cdaddr", "cdadr", "cdar", "cddaar", "cddadr", "cddar",
    "cdddar", "cddddr", "cdddr", "cddr", "cdr", "chr", "client_data_tile", "close", "command",
    "cond", "cons", "cos", "cvunit", "defun", "dictnext", "dictsearch", "dimx_tile", "dimy_tile",
    "distance", "distof", "done_dialog", "end_image", "end_list", "entdel", "entget", "entlast",
    "entmake", "entmod", "entnext", "entsel", "entupd", "equal", "eq", "eval", "exit", "expand",
    "expt", "exp", "fill_image", "findfile", "fix", "float", "foreach", "gcd", "gc", "get_attr",
    "get_tile", "getangle", "getcfg", "getcorner", "getdist", "getenv", "getfield", "getint",
    "getkword", "getorient", "getpoint", "getreal", "getstring", "getvar", "graphscr", "grclear",
    "grdraw", "grread", "grtext", "grvecs", "handent", "if", "help", "initget", "inters", "itoa",
    "lambda", "last", "length", "listp", "list", "load_dialog", "load", "logand", "logior", "log",
    "lsh", "mapcar", "max", "member", "mem", "menucmd", "minusp", "min", "mode_tile",
    "namedobjdict", "nentsel", "nentselp", "new_dialog", "not", "nth", "null", "numberp", "open",
    "or", "osnap", "polar", "prin1", "princ", "print", "progn", "prompt", "quit", "quote",
    "read-char", "read-line", "read", "redraw", "regapp", "rem", "repeat", "reverse", "rtos",
    "setcfg", "setfunhelp", "setq", "setvar", "set_tile", "set", "sin", "slide_image", "snvalid",
    "sqrt", "ssadd", "ssdel", "ssget", "sslength", "ssmemb", "ssname", "startapp", "start_dialog",
    "start_image", "start_list", "strcase", "strcat", "strlen", "substr", "subst", "tablet",
    "tblnext", "tblobjname", "tblsearch", "term_dialog", "terpri", "textbox", "textpage", "textscr",
    "trace", "trans", "type", "unload_dialog", "untrace", "vector_image", "ver", "vmon", "vports",
    "wcmatch", "while", "write-char", "write-line", "xdroom", "xdsize", "xload", "xunload", "zerop", nullptr};

// Pascal ignores case, so Begin and BEGIN match the lower-case entries only if the comparison does
// so too. The list is wider than the reserved words: far, near, virtual, assembler and external
// are directives with a meaning only after a routine heading, and exit is a standard procedure. A
// variable that has one of these names is therefore matched as well. The words are grouped by use
// rather than by alphabet.
const char* const PascalKeywords[] = {
    "program", "const", "type", "var", "begin", "end", "array", "set", "record", "string", "if",
    "then", "else", "while", "for", "to", "downto", "do", "with", "repeat", "until", "case", "of",
    "goto", "exit", "label", "procedure", "function", "nil", "file", "and", "or", "not", "xor",
    "div", "mod", "unit", "uses", "implementation", "interface", "external", "asm", "inline",
    "object", "constructor", "destructor", "virtual", "far", "assembler", "near", "inherited", nullptr};

// The quoting operators q, qq, qw, qx, m, s, y and tr are entries like any other, so a hit on one
// says only that a quoted part may follow; finding its delimiter is left to the parser. Because
// they are so short, the sigil matters: in $s or @x the bare word s or x would be found too unless
// the scan takes the sign with the name. Perl is case-sensitive, so lower-case entries suit an
// exact comparison. The word return is listed twice.
const char* const PerlKeywords[] = {
    "q", "qq", "qw", "qx", "m", "s", "y", "tr", "if", "sub", "return", "while", "for", "elsif",
    "foreach", "else", "unless", "eq", "not", "and", "or", "ne", "until", "abs", "accept", "alarm",
    "atan2", "bind", "binmode", "bless", "caller", "chdir", "chmod", "chomp", "chop", "chown",
    "chr", "chroot", "close", "closedir", "connect", "cos", "crypt", "dbmclose", "dbmopen",
    "defined", "delete", "die", "do", "dump", "each", "eof", "eval", "exec", "exists", "exit",
    "exp", "fcntl", "fileno", "flock", "fork", "formline", "getc", "getlogin", "getpeername",
    "getpgrp", "getppid", "getpriority", "getpwnam", "getgrname", "gethostbyname", "getnetbyname",
    "getprotobyname", "getpwuid", "getgrgid", "getservbyname", "gethostbyaddr", "getnetbyaddr",
    "getprotobynumber", "getservbyport", "getpwent", "getgrent", "gethostent", "getnetent",
    "getprotoent", "getservent", "setpwent", "setgrent", "sethostent", "setnetent", "setprotoent",
    "setservent", "endpwent", "endgrent", "endhostent", "endnetent", "endprotoent", "endservent",
    "getsockname", "getsockopt", "glob", "gmtime", "goto", "grep", "hex", "import", "index", "int",
    "ioctl", "join", "keys", "kill", "last", "lc", "lcfirst", "length", "link", "listen", "local",
    "localtime", "log", "lstat", "map", "mkdir", "msgctl", "msgget", "msgsnd", "msgrcv", "my",
    "next", "no", "oct", "open", "opendir", "ord", "pack", "pipe", "pop", "pos", "print", "printf",
    "push", "quotemeta", "rand", "read", "readdir", "readlink", "recv", "redo", "ref", "rename",
    "require", "reset", "return", "reverse", "rewinddir", "rindex", "rmdir", "scalar", "seek",
    "seekdir", "select", "semctl", "semget", "semop", "send", "setpgrp", "setpriority",
    "setsockopt", "shift", "shmctl", "sgmget", "shmread", "shmwrite", "shutdown", "sin", "sleep",
    "socket", "socketpair", "sort", "splice", "split", "sprintf", "sqrt", "srand", "stat", "study",
    "substr", "symlink", "syscall", "sysread", "system", "syswrite", "tell", "telldir", "tie",
    "time", "times", "truncate", "uc", "ucfirst", "umask", "undef", "unlink", "unpack", "untie",
    "unshift", "use", "utime", "values", "vec", "wait", "waitpid", "wantarray", "warn", "write",
    "x", "continue", "package", "bootstrap", "getgrnam", "tan", nullptr};

// Covers the statement words, the closing words of the alternative syntax such as endif and
// endforeach, and the type names used in casts. Both spellings of the chained condition work:
// elseif is an entry, and else if is found as the two words else and if. PHP ignores case in
// keywords, so Echo needs a comparison that ignores case. The logical words are not here but in
// PhpWordOperators.
const char* const PhpKeywords[] = {
    "exit", "die", "old_function", "function", "cfunction", "const", "return", "if", "elseif",
    "endif", "else", "while", "endwhile", "do", "for", "endfor", "foreach", "endforeach", "as",
    "switch", "endswitch", "case", "default", "break", "continue", "echo", "print", "class",
    "extends", "new", "var", "int", "integer", "real", "double", "float", "string", "array",
    "object", "bool", "boolean", "eval", "include", "require", "global", "isset", "empty", "static",
    "unset", "list", "array", nullptr};

// These three are absent from PhpKeywords, so a parser that searches just that list treats them as
// ordinary names. PHP accepts them in either case; the more usual lower-case and is found only if
// the comparison ignores case.
const char* const PhpWordOperators[] = {
    "OR", "AND", "XOR", nullptr};

// The two underscores on each side are part of the entry, so the scan has to count the underscore
// as a word character; split there, the word would be LINE or FILE, which is no match. Other
// constants of this form, such as __CLASS__, are not listed and count as ordinary names.
const char* const PhpConstants[] = {
    "__LINE__", "__FILE__", nullptr};

// Describes Python 2, where print and exec are statements; in Python 3 source both are functions
// but are still matched here. Words such as yield, with and assert are not entries and fall
// through to ordinary names. Python is case-sensitive, so an exact comparison fits. The list is
// alphabetical, which makes a duplicate easy to spot when adding to it.
const char* const PythonKeywords[] = {
    "access", "and", "break", "class", "continue", "def", "del", "elif", "else", "except", "exec",
    "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "not", "or", "pass",
    "print", "raise", "return", "try", "while", nullptr};

// Two groups in one list: members of the sys module from argv to tracebacklimit, then built-in
// exception classes from AttributeError on. The module members are stored without their qualifier,
// so sys.path is found through path once the scan splits at the dot, and a local variable called
// path is found in the same way. The exceptions depend on exact case: KeyError is an entry,
// keyerror is not.
const char* const PythonSysNames[] = {
    "argv", "builtin_module_names", "exc_type", "exc_value", "exc_traceback", "exit", "exitfunc",
    "last_type", "last_value", "last_traceback", "modules", "path", "ps1", "ps2", "settrace",
    "setprofile", "stdin", "stdout", "stderr", "tracebacklimit", "AttributeError", "EOFError",
    "IOError", "ImportError", "IndexError", "KeyError", "KeyboardInterrupt", "MemoryError",
    "NameError", "OverflowError", "RuntimeError", "SyntaxError", "SystemError", "SystemExit",
    "TypeError", "ValueError", "ZeroDivisionError", nullptr};

// Mixes special method names with built-in functions, often as a pair: pow and __pow__, abs and
// __abs__, len and __len__. Both halves have to be listed because the lookup compares whole words
// and does not strip underscores. Some have only the underscored form: __str__ and __repr__ are
// entries, whereas a call of str or repr is not matched. float and __float__ occur twice, so a
// removal has to take out both.
const char* const PythonSpecialNames[] = {
    "id", "__init__", "__del__", "__repr__", "__str__", "__cmp__", "__hash__", "__dict__",
    "__methods__", "__members__", "__class__", "__bases__", "__add__", "__mul__", "__mod__",
    "__sub__", "__div__", "divmod", "__divmod__", "pow", "__pow__", "__and__", "__xor__", "__or__",
    "__lshift__", "__rshift__", "nonzero", "__nonzero__", "coerce", "__coerce__", "__neg__",
    "__pos__", "abs", "__abs__", "__invert__", "int", "__int__", "float", "__float__", "long",
    "__long__", "float", "__float__", "oct", "__oct__", "hex", "__hex__", "range", "round",
    "xrange", "len", "__len__", "__getitem__", nullptr};

// Rexx has no reserved words: NAME, VALUE, FORM or SOURCE act as keywords only in certain clauses
// and may be variables elsewhere. A lookup by word cannot see the clause, so an assignment to a
// variable called value is matched too. The language ignores case and the entries are upper case,
// so the comparison must ignore case for the usual lower-case source. END and WITH are each listed
// twice.
const char* const RexxKeywords[] = {
    "ADDRESS", "ARG", "CALL", "DO", "DROP", "EXIT", "IF", "INTERPRET", "ITERATE", "LEAVE", "NOP",
    "NUMERIC", "OPTIONS", "PARSE", "PROCEDURE", "PULL", "PUSH", "QUEUE", "RETURN", "SAY", "SELECT",
    "OTHERWISE", "SIGNAL", "TRACE", "END", "WHEN", "ELSE", "WITH", "TO", "BY", "ON", "END", "FOR",
    "OFF", "VAR", "THEN", "HALT", "NAME", "FORM", "FUZZ", "VALUE", "WHILE", "UNTIL", "ERROR",
    "UPPER", "WITH", "EXPOSE", "DIGITS", "FOREVER", "FAILURE", "VERSION", "NOVALUE", "SOURCE",
    "SYNTAX", "NOTREADY", "SCIENTIFIC", "ENGINEERING", nullptr};

// Shares no word with RexxKeywords, so the two can be searched in either order. The match has to
// be on the whole word, since RETURN there is the beginning of RETURNS here. In a classic Rexx
// program these are plain names, and searching this list would class a variable called class or
// loop as a language word.
const char* const RexxObjectWords[] = {
    "METHOD", "CLASS", "NULL", "LOOP", "CATCH", "RETURNS", "EXTENDS", "IMPLEMENTS", "CHAR",
    "BOOLEAN", nullptr};

// Limited to the words of a menu resource; other statements of a resource script, such as DIALOG
// or STRINGTABLE, are not matched. MENU is the beginning of MENUITEM, so a prefix comparison would
// stop after four letters and leave ITEM behind. BEGIN and END are the word form of the block; a
// script that uses braces instead has nothing here to match.
const char* const RcKeywords[] = {
    "MENU", "POPUP", "MENUITEM", "SEPARATOR", "BEGIN", "END", nullptr};

// With whole-word comparison the two names match just themselves. By prefix, VK_F1 would also
// accept VK_F10, VK_F11 and VK_F12. The underscore has to count as a word character, otherwise the
// scan would look up VK and F1 separately and find neither.
const char* const RcUserWords[] = {
    "VK_F1", "VK_F2", nullptr};

// Stored in upper case and without brackets, like HtmlTags, so lower-case documents need a
// comparison that ignores case. DOCTYPE, PUBLIC and SYSTEM come from the document type declaration
// and are not elements. SECT and SECT1 to SECT4 are separate entries, so the digit has to stay in
// the word: cut off, SECT3 would be taken for SECT.
const char* const SgmlTags[] = {
    "ABSTRACT", "ARTICLE", "AUTHOR", "BF", "BOOK", "CHAPT", "CODE", "COPYRIGHT", "DATE",
    "DEBIANDOC", "DESCRIP", "DOCTYPE", "EM", "EMAIL", "ENUM", "ENUMLIST", "EXAMPLE", "FOOTNOTE",
    "FTPSITE", "FTPPATH", "HEADING", "HTMLURL", "HTTPSITE", "HTTPPATH", "IT", "ITEM", "ITEMIZE",
    "LABEL", "LIST", "MANREF", "NAME", "P", "PRGN", "PUBLIC", "QREF", "QUOTE", "REF", "SECT",
    "SECT1", "SECT2", "SECT3", "SECT4", "STRONG", "SYSTEM", "TAG", "TAGLIST", "TITLE", "TITLEPAG",
    "TOC", "TSCREEN", "TT", "URL", "VAR", "VERB", "VERSION", nullptr};

// NAME stands here and in SgmlTags, so as with LINK and CODE in HTML the position inside the tag
// has to decide which it is. SECTION must be matched in full, because SECT in SgmlTags is its
// beginning. Attributes outside these four are treated as ordinary words.
const char* const SgmlAttributes[] = {
    "COMPACT", "ID", "NAME", "SECTION", nullptr};

// Reserved words and built-in commands share the list: case to while come first, then built-ins
// such as export, alias and read. Shells are case-sensitive, so an exact comparison is right and
// IF is not a keyword. The word alone is no proof of its role: in echo done the argument done
// matches just as the end of a loop does.
const char* const ShellKeywords[] = {
    "case", "do", "done", "elif", "else", "esac", "fi", "for", "function", "if", "in", "then",
    "until", "while", "exec", "export", "set", "echo", "exit", "select", "source", "unset", "alias",
    "unalias", "shift", "break", "read", "return", nullptr};

// A short selection of commands, with none of its words in ShellKeywords, so the search order
// between the two has no effect. Common tools such as grep or sed are not entries and appear as
// ordinary words. Being so short, ls and who are matched wherever they stand as a separate word,
// including as an argument.
const char* const ShellCommands[] = {
    "ls", "pwd", "chown", "chmod", "logout", "ssh", "telnet", "who", nullptr};

// Scheme names use characters that end a word in most languages: eq?, set!, let* and
// number->string. If the scan stopped at the question mark it would look up eq, which is not an
// entry, and the function would be missed. With let* the effect is quieter: the shortened let is
// an entry, so the word is found but the star is left outside it. A parser for these lists
// therefore needs a wider set of word characters than one for C.
const char* const SiodFunctions[] = {
    "abs", "alarm", "and", "append", "apply", "ass", "assoc", "assq", "assv", "base64decode",
    "base64encode", "begin", "caaar", "caadr", "caar", "cadar", "caddr", "cadr", "car", "cdaar",
    "cdadr", "cdar", "cddar", "cdddr", "cddr", "cdr", "cond", "cons-array", "define", "eq?",
    "equal?", "eqv?", "eval", "exec", "exit", "fclose", "fopen", "if", "lambda", "length", "let",
    "let*", "letrec", "list", "load", "max", "min", "member", "memq", "memv", "nil", "not", "null?",
    "number?", "number->string", "or", "pair?", "quit", "quote", "set!", "set-car!", "set-cdr!",
    "string->number", "string-length", "string?", "string-append", "substring", "symbol?", "read",
    "reverse", nullptr};

// Kept apart from SiodFunctions, with which it shares no word, so the two groups can be told apart
// by the list that matched. atan2 is not here but in SiodSpecialNames; a scan that dropped the
// digit would find atan in this list instead and class the word differently.
const char* const SiodMathWords[] = {
    "acos", "asin", "atan", "cos", "exp", "log", "sin", "tan", "sqrt", nullptr};

// Sorted by character code: names that begin with a percent sign, then those with a star, the
// upper-case F_ constants, and lower-case names last. Put a new name at its place by code. The
// leading signs belong to the entries, so *pi* is found only if the scan starts the word at the
// star. gc and gc-info, or print and print-to-string, show why the hyphen must not end a word: cut
// there, the longer name would be taken for the shorter.
const char* const SiodSpecialNames[] = {
    "%%%memref", "%%closure", "%%closure-code", "%%closure-env", "%%stack-limit", "*after-gc*",
    "*args*", "*catch", "*env*", "*eval-history-ptr*", "*pi*", "*plists*", "*throw", "*traced*",
    "F_GETLK", "F_SETLK", "F_SETLKW", "access-problem?", "allocate-heap", "apropos", "aref",
    "array->hexstr", "aset", "ash", "atan2", "benchmark-eval", "benchmark-funcall1",
    "benchmark-funcall2", "bit-and", "bit-not", "bit-or", "bit-xor", "butlast", "bytes-append",
    "chdir", "chmod", "chown", "closedir", "copy-list", "cpu-usage-limits", "crypt",
    "current-resource-usage", "datlength", "datref", "decode-file-mode", "delete-file", "delq",
    "encode-file-mode", "encode-open-flags", "endpwent", "env-lookup", "eof-val", "errobj", "error",
    "fast-load", "fast-print", "fast-read", "fast-save", "fchmod", "fflush", "file-times", "first",
    "fmod", "fnmatch", "fork", "fread", "fseek", "fstat", "ftell", "fwrite", "gc", "gc-info",
    "gc-status", "get", "getc", "getcwd", "getenv", "getgid", "getgrgid", "getpass", "getpgrp",
    "getpid", "getppid", "getpwent", "getpwnam", "getpwuid", "gets", "getuid", "gmtime",
    "hexstr->bytes", "href", "hset", "html-encode", "intern", "kill", "larg-default", "last",
    "last-c-error", "lchown", "link", "lkey-default", "load-so", "localtime", "lref-default",
    "lstat", "make-list", "mapcar", "md5-final", "md5-init", "md5-update", "mkdatref", "mkdir",
    "mktime", "nconc", "nice", "nreverse", "nth", "opendir", "os-classification", "parse-number",
    "pclose", "popen", "pow", "prin1", "print", "print-to-string", "prog1", "putc", "putenv",
    "putprop", "puts", "qsort", "rand", "random", "read-from-string", "readdir", "readline",
    "readlink", "realtime", "rename", "require", "require-so", "rest", "rld-pathnames", "rmdir",
    "runtime", "save-forms", "sdatref", "set-eval-history", "set-symbol-value!", "setprop",
    "setpwent", "setuid", "siod-lib", "sleep", "so-ext", "srand", "srandom", "stat", "strbreakup",
    "strcat", "strcmp", "strcpy", "strcspn", "strftime", "string-dimension", "string-downcase",
    "string-lessp", "string-search", "string-trim", "string-trim-left", "string-trim-right",
    "string-upcase", "strptime", "strspn", "subset", "substring-equal?", "swrite", "sxhash",
    "symbol-bound?", "symbol-value", "symbolconc", "symlink", "system", "t", "the-environment",
    "trace", "trunc", "typeof", "unbreakupstr", "ungetc", "unix-ctime", "unix-time",
    "unix-time->strtime", "unlink", "untrace", "url-decode", "url-encode", "utime", "verbose",
    "wait", "while", "writes", nullptr};

// Written in lower case while SqlTypes is in upper case, so an exact comparison would miss SELECT
// here and varchar there; SQL ignores case, and so must the search in both lists. Phrases are
// matched word by word: order by is found as order and by, and insert into as insert and into.
// Statements outside the list, such as delete or create, count as ordinary names.
const char* const SqlKeywords[] = {
    "select", "where", "insert", "into", "update", "from", "in", "order", "by", "and", "or", "not",
    "union", "distinct", "join", "all", "group", nullptr};

// Just the type name is stored, so for VARCHAR(20) the scan has to end the word at the
// parenthesis. DATE and TIME are common column names too, and a column called date is matched as a
// type because the lookup does not see the context.
const char* const SqlTypes[] = {
    "CHAR", "VARCHAR", "INTEGER", "REAL", "DOUBLE", "MEMO", "BYTE", "WORD", "DATE", "TIME", nullptr};

// Has the same fourteen words, in the same order, as the beginning of ShellKeywords. They are two
// separate arrays, so a change to one does not reach the other, and a word added to the shell list
// is not picked up here.
const char* const TclKeywords[] = {
    "case", "do", "done", "elif", "else", "esac", "fi", "for", "function", "if", "in", "then",
    "until", "while", nullptr};

// Commands are stored without the backslash, which the caller has to skip before the lookup. Case
// must be respected: large, Large and LARGE are three commands, and gamma and Gamma two different
// letters. The list mixes plain TeX, LaTeX and picture-drawing commands and is ordered roughly by
// topic, not by alphabet. Several names return in a later group, such as footnote, quad and
// setbox, so search the whole list before adding or removing one. Whole words must be equal, as in
// is the beginning of infty and int.
const char* const TexCommands[] = {
    "documentstyle", "document", "documentclass", "pagestyle", "pagenumbering", "thispagestyle",
    "title", "author", "date", "maketitle", "begin", "end", "part", "chapter", "section",
    "subsection", "subsubsection", "paragraph", "subparagraph", "appendix", "tableofcontents",
    "listoffigures", "listoftables", "rm", "em", "bf", "sc", "it", "sl", "sf", "tt", "tiny",
    "scriptsize", "footnotesize", "small", "normalsize", "large", "Large", "LARGE", "huge", "HUGE",
    "bibitem", "cite", "label", "ref", "pageref", "footnote", "item", "caption", "kill", "hline",
    "cline", "multicolumn", "def", "hspace", "vspace", "linebreak", "nolinebreak", "newpage",
    "clearpage", "pagebreak", "nopagebreak", "samepage", "newcommand", "renewcommand",
    "newenvironment", "newtheorem", "newcounter", "setcounter", "addtocounter", "value",
    "stepcounter", "newlength", "setlength", "addtolength", "settowidth", "textheight", "textwidth",
    "topmargin", "hoffset", "voffset", "oddsidemargin", "evensidemargin", "mbox", "makebox", "fbos",
    "framebox", "newsavebox", "sbox", "savebox", "usebox", "raisebox", "put", "framebox", "dashbox",
    "line", "vector", "circle", "oval", "frame", "shortstack", "multiput", "thinlines",
    "thicklines", "linethickness", "font", "magnification", "magstephalf", "magstep", "hsize",
    "vsize", "voffset", "hoffset", "topskip", "leftskip", "rightskip", "eject", "vfill", "eject",
    "goodbreak", "nobreak", "nopagenumbers", "headline", "headheight", "headsep", "footnote",
    "pageno", "folio", "par", "parindent", "noindent", "break", "hfill", "break", "line",
    "rightline", "centerline", "includegraphics", "enskip", "hskip", "hfil", "hfill", "hss",
    "smallskip", "vskip", "vglue", "vfil", "vfill", "vss", "baselineskip", "parskip", "topinsert",
    "midinsert", "handindent", "footnote", "hrule", "vrule", "leaders", "hrulefill", "settabs",
    "haling", "hbox", "vbox", "newbox", "setbox", "arccos", "cos", "csc", "exp", "ker", "limsup",
    "min", "sinh", "arcsin", "cosh", "deg", "gcd", "lg", "ln", "Pr", "sup", "arctan", "cot", "det",
    "hom", "lim", "log", "sec", "tan", "arg", "coth", "dim", "inf", "liminfo", "max", "sin", "tanh",
    "displaystyle", "textstyle", "alpha", "beta", "gamma", "delta", "epsilon", "varepsilon", "zeta",
    "eta", "theta", "vartheta", "iota", "kappa", "lambda", "mu", "nu", "xi", "o", "pi", "varpi",
    "rho", "varrho", "sigma", "varsigma", "tau", "upsilon", "phi", "varphi", "chi", "psi", "omega",
    "Gamma", "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma", "Upsilon", "Phi", "Psi", "Omega",
    "aleph", "hbar", "imath", "jmath", "ell", "wp", "Re", "Im", "partial", "infty", "backslash",
    "prime", "emptyset", "nabla", "surd", "triangle", "angle", "bot", "top", "forall", "exists",
    "neg", "lnot", "flat", "natural", "sharp", "clubsuit", "diamondsuit", "heartsuit", "spadesuit",
    "pm", "mp", "setminus", "cdot", "times", "ast", "star", "diamond", "circ", "bullet",
    "triangleleft", "cap", "cup", "uplus", "sqcap", "sqcup", "amalg", "div", "wr", "bigcirc", "vee",
    "lor", "wedge", "land", "oplus", "ominus", "otimes", "oslash", "odot", "dagger", "ddagger",
    "bigtriangleleft", "bigtriangledown", "sum", "prod", "coprod", "int", "oint", "bigcap",
    "bigcup", "bigsqcup", "bigvee", "bigwedge", "bigodot", "bigotimes", "bigoplus", "biguplus",
    "hat", "acute", "ddot", "vec", "check", "grave", "breve", "tilde", "dot", "bar", "widehat",
    "widetilde", "ldots", "vdots", "cdots", "ddots", "leq", "le", "prec", "preceq", "ll", "subset",
    "subsetqe", "supsetqe", "in", "vdash", "smile", "frown", "geq", "ge", "succ", "succeq", "gg",
    "supset", "sqsubseteq", "sqsupsetqe", "ni", "owns", "dashv", "mid", "parallel", "equiv", "sim",
    "simeq", "asymp", "approx", "cong", "bowtie", "propto", "models", "doteq", "perp", "not",
    "leftarrow", "Leftarrow", "gets", "longleftarrow", "Longleftarrow", "rightarrow", "Rightarrow",
    "to", "longrightarrow", "Longrightarrow", "leftrightarrow", "Leftrightarrow",
    "longleftrightarrow", "Longleftrightarrow", "mapsto", "longmapsto", "hookleftarrow",
    "hookrightarrow", "leftharpoonup", "rightharpoonup", "leftharpoondown", "rightharpoondown",
    "uparrow", "Uparrow", "downarrow", "Downarrow", "updownarrow", "Updownarrow", "nearrow",
    "searrow", "swarrow", "nwarrow", "lbrack", "lfloor", "rbrack", "rfloor", "lceil", "lbrace",
    "langle", "rceil", "rbrace", "rangle", "quad", "qquad", "Biggl", "biggl", "Bigl", "bigl",
    "bigr", "Bigr", "biggr", "Biggr", "lgroup", "rgroup", "langle", "rangle", "vert", "Vert",
    "uparrow", "left", "right", "overline", "overrightarrow", "overleftarrow", "overbrace",
    "underbrace", "atop", "choose", "brack", "above", "brace", "pmatrix", "matrix", "bordermatrix",
    "eqalign", "eqno", "eqalignno", "quad", "def", "gdef", "edef", "newcount", "advance",
    "multiply", "divide", "number", "romannumeral", "newdimen", "newread", "openin", "closein",
    "input", "endinput", "newwrite", "openouput", "closeout", "write", "jobname", "if", "else",
    "fi", "ifx", "ifeof", "ifhmode", "ifvmode", "ifmmode", "ifcat", "ifnum", "ifdim", "ifodd",
    "ifcase", "or", "loop", "repeat", "beginpicture", "setcoordinatesystem", "endpicture",
    "plotheading", "lines", "putrule", "linethickness", "setlinear", "setquadratic",
    "sethistograms", "setsolid", "setdashes", "setdots", "setdashpattern", "setplotsymbol", "plot",
    "arrow", "put", "multiput", "circulararc", "ellipticarc", "startrotation", "stoprotation",
    "setshadegrid", "setshadesymbol", "shaderectangleson", "sharerectanglesoff", "vshade",
    "setquadratic", "hshade", "setplotarea", "inboundscheckon", "inboundscheckoff", "axis",
    "setbox", "endpicturesave", "newdimen", nullptr};

// Adds to TexCommands and does not replace it: documentclass and newcommand stand there,
// usepackage and frac here, so a LaTeX source needs both lists to be searched. Names again lack
// the backslash, and case matters: Roman and roman, Alph and alph, Big and big are different
// commands that a comparison ignoring case would merge. Capitals sort before lower-case letters
// here, so Alph to UseTextSymbol come ahead of addcontentsline. The beginning of a name is not
// enough, since include also begins includeonly.
const char* const LatexCommands[] = {
    "Alph", "AtBeginDocument", "AtBeginDvi", "AtEndDocument", "AtEndOfPackage", "Big", "Bigg",
    "Box", "CheckCommand", "ClassError", "ClassInfo", "ClassWarning", "ClassWarningNoLine",
    "DeclareErrorFont", "DeclareFixedFont", "DeclareFontEncoding", "DeclareFontEncodingDefaults",
    "DeclareFontFamily", "DeclareFontShape", "DeclareFontSubstitution", "DeclareMathAccent",
    "DeclareMathAlphabet", "DeclareMathDelimiter", "DeclareMathRadical", "DeclareMathSizes",
    "DeclareMathSymbol", "DeclareMathVersion", "DeclareOldFontCommand", "DeclareOption",
    "DeclarePreloadSizes", "DeclareRobustCommand", "DeclareSizeFunction", "DeclareSymbolFont",
    "DeclareSymbolFontAlphabet", "DeclareTextAccent", "DeclareTextAccentDefault",
    "DeclareTextCommand", "DeclareTextCommandDefault", "DeclareTextComposite",
    "DeclareTextCompositeCommand", "DeclareTextFontCommand", "DeclareTextSymbol",
    "DeclareTextSymbolDefault", "ExecuteOptions", "IfFileExists", "InputIfFileExists", "Join",
    "LoadClass", "LoadClassWithOptions", "MessageBreak", "NeedsTeXFormat", "OptionNotUsed",
    "PackageError", "PackageInfo", "PackageWarning", "PackageWarningNoLine", "PassOptionsToClass",
    "PassOptionsToPackage", "ProcessOptions", "ProvideTextCommand", "ProvideTextCommandDefault",
    "ProvidesFile", "ProvidesPackage", "RequirePackage", "RequirePackageWithOptions", "Roman",
    "SetMathAlphabet", "SetSymbolFont", "TeX", "TextSymbolUnavailable", "UseTextAccent",
    "UseTextSymbol", "addcontentsline", "addpenalty", "addtocontents", "addtoversion", "addvspace",
    "afterassignment", "allocationnumber", "allowbreak", "alph", "arrayrulewidth", "arraystretch",
    "baselinestretch", "bezier", "bfdefault", "bfseries", "bibcite", "bibliography",
    "bibliographystyle", "big", "bigbreak", "bigg", "bigskip", "bigskipamount", "bigskipamount",
    "bmod", "boldmath", "buildrel", "cases", "catcode", "center", "centering", "chardef",
    "cleardoublepage", "contentsline", "countdef", "cr", "csname", "depth", "discretionary",
    "displaymath", "dospecials", "dotfill", "encodingdefault", "endcsname", "everycr",
    "expandafter", "expandafter", "extracolsep", "familydefault", "familydefault", "fbox",
    "filbreak", "flushleft", "flushright", "fmtname", "fmtversion", "fontencoding", "fontfamily",
    "fontseries", "fontshape", "footnotemark", "footnoterule", "footnotetext", "frac",
    "frenchspacing", "fussy", "futurelet", "global", "glossary", "halign", "height", "hphantom",
    "ifinner", "immediate", "include", "includeonly", "itdefault", "iterate", "kern", "lastskip",
    "leadsto", "leavevmode", "lefteqn", "leftline", "leftmark", "let", "lhd", "liminf", "lineskip",
    "lower", "lowercase", "makeatletter", "makeatother", "makeglossary", "makeindex", "marginpar",
    "markboth", "markright", "mathclose", "mathop", "mathopen", "mathrel", "mathstrut", "mddefault",
    "medbreak", "medmuskip", "medskip", "mho", "minipage", "mskip", "multispan", "narrower",
    "negthinspace", "newfont", "newhelp", "newif", "newinsert", "newlabel", "newlanguage",
    "newline", "newmathalphabet", "newmuskip", "newskip", "newtoks", "nocite", "nocorrlist",
    "noexpand", "nointerlineskip", "nolimits", "nonfrenchspacing", "nonumber", "normalbaselines",
    "normallineskip", "normalmarginpar", "null", "numberline", "obeylines", "obeyspaces",
    "offinterlineskip", "onecolumn", "openup", "pagenumberin", "parbox", "penalty", "phantom",
    "pmod", "protect", "providecommand", "raggedbottom", "raggedleft", "raggedright",
    "refstepcounter", "relax", "removelastskip", "renewenvironment", "reversemarginpar", "rhd",
    "rightmark", "rlap", "rmdefault", "roman", "root", "rq", "rule", "scdefault", "secdef",
    "selectfont", "seriesdefault", "settodepth", "settoheight", "sfdefault", "shapedefault",
    "showhyphens", "showoutput", "showoverfull", "sldefault", "sloppy", "sloppypar", "smallbreak",
    "space", "spacefactor", "sqsubset", "stackrel", "stretch", "strut", "suppressfloats", "symbol",
    "tabskip", "thanks", "thefootnote", "thickmuskip", "thinmuskip", "thinspace", "today",
    "tracingfonts", "tracingoutput", "trivlist", "ttdefault", "twocolumn", "typein", "typeout",
    "unboldmath", "undefinedpagestyle", "underbar", "underline", "unlhd", "unrhd", "updefault",
    "usecounter", "usefont", "usepackage", "vcenter", "verb", "verbatim", "vline", "vphantom",
    "width", "wlog", "xdef", nullptr};
}  // namespace orv::keywords

// Word 97-2003 (.doc) and Excel 97-2003 (.xls) files. Most are compound files
// of the Office binary formats, whose text catdoc and xls2csv extract; Word
// and Excel also saved RTF and web pages under these names, which go to the
// readers of what they are.
#pragma once

#include <atomic>
#include <string>
#include <vector>
#include <string_view>

#include "DocumentReader.h"
#include "PdfConversion.h"

namespace quelvano {

// What a file holds, by its first bytes.
enum class TStoredFormat { CompoundFile, Rtf, Html, Zip, Other };
TStoredFormat StoredFormatOf(std::string_view head);

// The names of the worksheets of an Excel 97-2003 workbook, in their order,
// from the BOUNDSHEET records of its workbook stream (BIFF8 names in UTF-16 or
// compressed, BIFF5 ones in Windows-1252); chart and macro sheets left out, as
// xls2csv leaves them. What cannot be read is left out.
std::vector<std::string> WorksheetNames(std::string_view workbookStream);
// The same of a workbook file (read with libgsf); empty when it cannot be.
std::vector<std::string> WorkbookSheetNames(int fd);

// The converter of the extension (".doc": catdoc, ".xls": xls2csv) as the
// installation sets it ("catdoc_path", "xls2csv_path"); its Program is empty
// when no file is there.
TConverterCommand Office97Command(std::string_view extension);

// The converters' last message as the user reads it: "documento protetto",
// "documento danneggiato" or "formato non riconosciuto".
std::string Office97Reason(const std::string& said);

// A .doc or .xls file. Its place: the paragraph of a Word document (a line of
// the converter's text), the sheet of a workbook by its number ("2": the
// converter does not give the sheets' names), as the reader of an RTF file or
// a web page gives it for those (a web page's title too).
TReadResult ReadOffice97(const TReadRequest& request);
// Whether the converter of the kind (".doc" or ".xls") is there.
bool Office97ConverterPresent(const TDocumentKind& kind);

}  // namespace quelvano

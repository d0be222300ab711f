/*
 * Holds the fixed XML of a one-sheet workbook as compile-time arrays of part name and text, handed
 * out as spans over static storage that stay valid for the whole run. The parts refer to one
 * another by path and id: the package's relationships lead to xl/workbook.xml, whose sheet entry
 * carries rId1, and the workbook's relationships turn rId1 into the sheet and rId2 into the
 * styles. A name or id changed in one place must therefore change wherever it is mentioned,
 * kSheetPart included.
 */
#include "export/core/workbook_parts.h"

#include <array>

namespace vantorel {
namespace {

// A macro and not a constant, because only adjacent literals are joined at compile time into the
// one text each part needs.
#define VANTOREL_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"

// A part whose type is not plain application/xml needs its own Override here. Relationship targets
// are relative to the folder of the part they belong to: "worksheets/sheet1.xml" in the workbook's
// relationships means xl/worksheets/sheet1.xml, while the package's own start at the root.
constexpr std::array kBefore = {
    WorkbookPart{
        "[Content_Types].xml", VANTOREL_XML_DECLARATION
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
    WorkbookPart{
        "_rels/.rels", VANTOREL_XML_DECLARATION
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
    WorkbookPart{
        "xl/_rels/workbook.xml.rels", VANTOREL_XML_DECLARATION
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>"},
};

// The count attributes state how many children follow, so an added font, fill or cell format must
// raise its count too. Formats are referred to by position: a cell that names no style takes the
// first entry of cellXfs, number 0.
constexpr std::array kAfter = {
    WorkbookPart{
        "xl/workbook.xml", VANTOREL_XML_DECLARATION
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
        "windowHeight=\"9660\"/></bookViews>"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
    WorkbookPart{
        "xl/styles.xml", VANTOREL_XML_DECLARATION
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
        "</borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs>"
        "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles></styleSheet>"},
};

#undef VANTOREL_XML_DECLARATION

}  // namespace

std::span<const WorkbookPart> workbook_parts_before_sheet() { return kBefore; }
std::span<const WorkbookPart> workbook_parts_after_sheet() { return kAfter; }

}  // namespace vantorel

/*
 * Holds one type '5' line both as the raw line and as typed fields, with a getter and a setter for
 * each label and area field. Every accessor reads or writes m_labels and m_areas directly, without
 * checks. Text and value pairs (typeStr and type, sizeStr and size, m_orderStr and m_order) are
 * stored separately, and each setter changes only the member it names.
 */
#pragma once

#include "QE.h"
#include "QF.h"
#include "QuarnLine.h"
#include "QuarnStreamExport.h"

#include <array>
#include <string>

// Line type '5': one page of an enquiry (page number, sixteen fixed labels A to
// P, five areas with a label, a type, a size and a list, and the page's order).
class QUARNSTREAM_EXPORT EnquiryDefinitionQuarnModel {
public:
    // Sixteen labels of 20 columns from column 3 fill columns 3 to 322, so area 1 starts at 323.
    static constexpr int LABELS = 16;
    // Five areas of 27 columns from 323 end at column 457; the order follows at 511.
    static constexpr int AREAS = 5;
    // First column of label `index` (A = 0) and of area k (1-based).
    static constexpr int labelColumn(int index) { return 3 + 20 * index; }
    // Area 1 starts at 323 and area 5 at 323 + 4 × 27 = 431.
    static constexpr int areaColumn(int area) { return 323 + 27 * (area - 1); }

    // Starts from S::zeroLine() without parsing it, so every field keeps its member default.
    EnquiryDefinitionQuarnModel();
    // Parses `line` at once and collects its problems for getParseErrors.
    explicit EnquiryDefinitionQuarnModel(QuarnLine::quarnLine_t line);

    // Returns the line given to the constructor, not one rebuilt from the current fields;
    // toQuarnLine builds that one.
    QuarnLine::quarnLine_t getQuarnLine() const { return m_quarnLine; }
    QE::FieldErrors getParseErrors() { return m_parseErrors; }
    // Holds what the last toQuarnLine call found, and is empty before the first call.
    QE::FieldErrors getBuildErrors() { return m_buildErrors; }
    // Recomputed on each call, so it reflects the fields as they are at that moment.
    QE::FieldErrors getMandatoryErrors();
    // Not const because it resets and refills the build errors.
    QuarnLine::quarnLine_t toQuarnLine();
    std::wstring toString() const;

    std::wstring getPageNumber() const { return m_pageNumber; }
    void setPageNumber(const std::wstring& value) { m_pageNumber = value; }
    // Label A is m_labels[0], and each later letter maps in order up to P at index 15.
    std::wstring getLabelA() const { return m_labels[0]; }
    void setLabelA(const std::wstring& value) { m_labels[0] = value; }
    std::wstring getLabelB() const { return m_labels[1]; }
    void setLabelB(const std::wstring& value) { m_labels[1] = value; }
    std::wstring getLabelC() const { return m_labels[2]; }
    void setLabelC(const std::wstring& value) { m_labels[2] = value; }
    std::wstring getLabelD() const { return m_labels[3]; }
    void setLabelD(const std::wstring& value) { m_labels[3] = value; }
    std::wstring getLabelE() const { return m_labels[4]; }
    void setLabelE(const std::wstring& value) { m_labels[4] = value; }
    std::wstring getLabelF() const { return m_labels[5]; }
    void setLabelF(const std::wstring& value) { m_labels[5] = value; }
    std::wstring getLabelG() const { return m_labels[6]; }
    void setLabelG(const std::wstring& value) { m_labels[6] = value; }
    std::wstring getLabelH() const { return m_labels[7]; }
    void setLabelH(const std::wstring& value) { m_labels[7] = value; }
    std::wstring getLabelI() const { return m_labels[8]; }
    void setLabelI(const std::wstring& value) { m_labels[8] = value; }
    std::wstring getLabelJ() const { return m_labels[9]; }
    void setLabelJ(const std::wstring& value) { m_labels[9] = value; }
    std::wstring getLabelK() const { return m_labels[10]; }
    void setLabelK(const std::wstring& value) { m_labels[10] = value; }
    std::wstring getLabelL() const { return m_labels[11]; }
    void setLabelL(const std::wstring& value) { m_labels[11] = value; }
    std::wstring getLabelM() const { return m_labels[12]; }
    void setLabelM(const std::wstring& value) { m_labels[12] = value; }
    std::wstring getLabelN() const { return m_labels[13]; }
    void setLabelN(const std::wstring& value) { m_labels[13] = value; }
    std::wstring getLabelO() const { return m_labels[14]; }
    void setLabelO(const std::wstring& value) { m_labels[14] = value; }
    std::wstring getLabelP() const { return m_labels[15]; }
    void setLabelP(const std::wstring& value) { m_labels[15] = value; }
    std::wstring getArea1Label() const { return m_areas[0].label; }
    void setArea1Label(const std::wstring& value) { m_areas[0].label = value; }
    // The type's text as parsed; setting it or setArea1Type does not change the other, and only
    // the type is written.
    std::wstring getArea1TypeStr() const { return m_areas[0].typeStr; }
    void setArea1TypeStr(const std::wstring& value) { m_areas[0].typeStr = value; }
    QF::EnquiryAreaType getArea1Type() const { return m_areas[0].type; }
    void setArea1Type(const QF::EnquiryAreaType& value) { m_areas[0].type = value; }
    // The size text is likewise kept apart from the number, and toQuarnLine writes only the
    // number.
    std::wstring getArea1SizeStr() const { return m_areas[0].sizeStr; }
    void setArea1SizeStr(const std::wstring& value) { m_areas[0].sizeStr = value; }
    int getArea1Size() const { return m_areas[0].size; }
    void setArea1Size(int value) { m_areas[0].size = value; }
    std::wstring getArea1List() const { return m_areas[0].list; }
    void setArea1List(const std::wstring& value) { m_areas[0].list = value; }
    std::wstring getArea2Label() const { return m_areas[1].label; }
    void setArea2Label(const std::wstring& value) { m_areas[1].label = value; }
    std::wstring getArea2TypeStr() const { return m_areas[1].typeStr; }
    void setArea2TypeStr(const std::wstring& value) { m_areas[1].typeStr = value; }
    QF::EnquiryAreaType getArea2Type() const { return m_areas[1].type; }
    void setArea2Type(const QF::EnquiryAreaType& value) { m_areas[1].type = value; }
    std::wstring getArea2SizeStr() const { return m_areas[1].sizeStr; }
    void setArea2SizeStr(const std::wstring& value) { m_areas[1].sizeStr = value; }
    int getArea2Size() const { return m_areas[1].size; }
    void setArea2Size(int value) { m_areas[1].size = value; }
    std::wstring getArea2List() const { return m_areas[1].list; }
    void setArea2List(const std::wstring& value) { m_areas[1].list = value; }
    std::wstring getArea3Label() const { return m_areas[2].label; }
    void setArea3Label(const std::wstring& value) { m_areas[2].label = value; }
    std::wstring getArea3TypeStr() const { return m_areas[2].typeStr; }
    void setArea3TypeStr(const std::wstring& value) { m_areas[2].typeStr = value; }
    QF::EnquiryAreaType getArea3Type() const { return m_areas[2].type; }
    void setArea3Type(const QF::EnquiryAreaType& value) { m_areas[2].type = value; }
    std::wstring getArea3SizeStr() const { return m_areas[2].sizeStr; }
    void setArea3SizeStr(const std::wstring& value) { m_areas[2].sizeStr = value; }
    int getArea3Size() const { return m_areas[2].size; }
    void setArea3Size(int value) { m_areas[2].size = value; }
    std::wstring getArea3List() const { return m_areas[2].list; }
    void setArea3List(const std::wstring& value) { m_areas[2].list = value; }
    std::wstring getArea4Label() const { return m_areas[3].label; }
    void setArea4Label(const std::wstring& value) { m_areas[3].label = value; }
    std::wstring getArea4TypeStr() const { return m_areas[3].typeStr; }
    void setArea4TypeStr(const std::wstring& value) { m_areas[3].typeStr = value; }
    QF::EnquiryAreaType getArea4Type() const { return m_areas[3].type; }
    void setArea4Type(const QF::EnquiryAreaType& value) { m_areas[3].type = value; }
    std::wstring getArea4SizeStr() const { return m_areas[3].sizeStr; }
    void setArea4SizeStr(const std::wstring& value) { m_areas[3].sizeStr = value; }
    int getArea4Size() const { return m_areas[3].size; }
    void setArea4Size(int value) { m_areas[3].size = value; }
    std::wstring getArea4List() const { return m_areas[3].list; }
    void setArea4List(const std::wstring& value) { m_areas[3].list = value; }
    std::wstring getArea5Label() const { return m_areas[4].label; }
    void setArea5Label(const std::wstring& value) { m_areas[4].label = value; }
    std::wstring getArea5TypeStr() const { return m_areas[4].typeStr; }
    void setArea5TypeStr(const std::wstring& value) { m_areas[4].typeStr = value; }
    QF::EnquiryAreaType getArea5Type() const { return m_areas[4].type; }
    void setArea5Type(const QF::EnquiryAreaType& value) { m_areas[4].type = value; }
    std::wstring getArea5SizeStr() const { return m_areas[4].sizeStr; }
    void setArea5SizeStr(const std::wstring& value) { m_areas[4].sizeStr = value; }
    int getArea5Size() const { return m_areas[4].size; }
    void setArea5Size(int value) { m_areas[4].size = value; }
    std::wstring getArea5List() const { return m_areas[4].list; }
    void setArea5List(const std::wstring& value) { m_areas[4].list = value; }
    // Unlike the area fields, the order is written from this text, so setOrderStr alone changes
    // the output and leaves getOrder as it was.
    std::wstring getOrderStr() const { return m_orderStr; }
    void setOrderStr(const std::wstring& value) { m_orderStr = value; }
    // Stays -1 until parsed or set; getMandatoryErrors requires it to be at least 0.
    int getOrder() const { return m_order; }
    // Also sets the text that is written: two digits, "0" first below 10.
    void setOrder(int value);

private:
    // One of the five areas, as parsed from or built into its 27 columns.
    struct Area {
        std::wstring label;
        // Raw text of the type column, kept alongside the decoded value.
        std::wstring typeStr;
        QF::EnquiryAreaType type = QF::EnquiryAreaType::NotSet;
        std::wstring sizeStr;
        // -1 marks a size never read or set; such a size is not written, and it makes a used area
        // incomplete.
        int size = -1;
        std::wstring list;
    };

    // Three error lists, filled by the constructor, getMandatoryErrors and toQuarnLine
    // respectively.
    QE::FieldErrors m_parseErrors;
    QE::FieldErrors m_mandatoryErrors;
    QE::FieldErrors m_buildErrors;
    // The line as given to the constructor, kept unchanged.
    QuarnLine::quarnLine_t m_quarnLine;
    // Fixed for this class; acceptLineType and blankLine use it.
    QF::QuarnLineType m_type = QF::QuarnLineType::EnquiryDefinition;
    std::wstring m_pageNumber;
    std::array<std::wstring, LABELS> m_labels;
    std::array<Area, AREAS> m_areas;
    std::wstring m_orderStr;
    int m_order = -1;
};

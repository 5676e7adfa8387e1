// Checks of the contact input and the contact tables: a boundary that takes part in contact
// must be usable (a die curve of positive length within the entity store, a node list of at
// least two positions within the boundary node array), and every table write stays within
// its table. A failed check ends the run in order with a listing line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fem2d/contact/contact_tables.h"

namespace kal {

// Ends the run: the listing line " ***ERROR: " + text, stop state 6, stop code 1012.
[[noreturn]] void contactInputError(const std::string& text);

// partners(b): the number of boundaries that boundary b may touch (index 0 unused).
void checkContactModel(const ContactData& M, const std::vector<std::int32_t>& partners);

// The detection tables hold S5 entity records and S3 position records.
void checkDetectionTables(const DetectionTables& T, std::int64_t s3, std::int64_t s5);

// Appends a record behind count (count + 1), after checking the table's capacity.
void appendPair(const PairTable& P, std::int32_t& count, std::int32_t type, std::int32_t slave,
                std::int32_t master, std::int32_t w4, std::int32_t w5, std::int32_t w6,
                std::int32_t w7);

}  // namespace kal

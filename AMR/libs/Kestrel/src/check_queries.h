#pragma once

// The statements of the structure check. Each fails to compile when a table or
// a column that it names is missing; their rows are never used.

#include <string>
#include <vector>

namespace io {
namespace query {

// Names 32 tables without a join condition: it is only ever compiled, never
// stepped, since running it costs the product of the tables' row counts.
extern const std::string select_all_tables;

extern const std::string select_all_from_adr;
extern const std::string select_all_from_lrm;
extern const std::string select_all_from_ars;
extern const std::string select_all_from_bkp;
extern const std::string select_all_from_cml;
extern const std::string select_all_from_cpg;
extern const std::string select_all_from_fld;
extern const std::string select_all_from_fty;
extern const std::string select_all_from_clp;
extern const std::string select_all_from_gps;
extern const std::string select_all_from_mtr;
extern const std::string select_all_from_mnf;
extern const std::string select_all_from_mmd;
extern const std::string select_all_from_mst;
extern const std::string select_all_from_mtg;
extern const std::string select_all_from_mrl;
extern const std::string select_all_from_rdo;
extern const std::string select_all_from_rst;
extern const std::string select_all_from_rmd;
extern const std::string select_all_from_rmt;
extern const std::string select_all_from_rcs;
extern const std::string select_all_from_rde;
extern const std::string select_all_from_rel;
extern const std::string select_all_from_rds;
extern const std::string select_all_from_rdh;
extern const std::string select_all_from_rnd;
extern const std::string select_all_from_rma;
extern const std::string select_all_from_rsa;
extern const std::string select_all_from_scl;
extern const std::string select_all_from_sbc;
extern const std::string select_all_from_tlr;
extern const std::string select_all_from_umt;
extern const std::string select_all_from_umr;
extern const std::string select_all_from_usr;
extern const std::string select_all_from_dev;
extern const std::string select_all_from_dri;
extern const std::string select_all_from_prm;

// The 37 column statements in the order the structure check runs them.
const std::vector<const std::string*>& structure_column_checks();

// Sets SQLite's key counters of 32 tables to fixed start values. Kept for
// tools that prepare a database by hand; the library never runs it.
extern const std::string set_autoincrement;

} // namespace query
} // namespace io

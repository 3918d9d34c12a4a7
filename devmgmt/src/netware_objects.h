// The print-services objects of a print server on NetWare file servers:
// the print server object, its printers, their queues and notify entries.
// Every call goes through the NetWare client functions of keslo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrad.h"

namespace kestrad::nw {

// Bindery name fields hold 47 characters and a NUL.
constexpr size_t kBinderyNameMax = 47;
constexpr size_t kPasswordMax = 20;

// Printer object suffixes by DM port type.
const char* port_suffix(uint32_t port_type);
const char* remote_suffix(uint32_t port_type);

// The file servers whose queues the print server services, as its primary
// file server lists them: 0, DM_ERR_FS_NOT_CONNECTED, DM_ERR_NOT_CONFIGURED.
int list_serviced_file_servers(const std::string& primary, const std::string& print_server,
                               std::vector<std::string>* out);

// Fills the queue assignments and notify entries of the record from the
// file servers; the servers are left with the printer names they had.
int read_bindery_ps_objects(const std::string& print_server, const std::string& primary,
                            DMBinderyPsConfig* config);

// Re-creates the print server's objects from the record. `password` is the
// print server's login password (empty: none).
int configure_bindery_ps_objects(const std::string& print_server, const DMBinderyPsConfig& config,
                                 const char* password);

// Deletes the print server from every file server its primary file server
// lists. *deleted tells whether any server changed.
int remove_bindery_ps_objects(const std::string& print_server, const std::string& primary,
                              bool* deleted = nullptr);

// Remote printers of a bindery print server hosted elsewhere, named after
// the device's own name.
// Finds the file server that holds the print server: the given one when it
// does, else the first attached one that does (0, DM_ERR_GENERAL).
int find_print_server_file_server(const std::string& print_server, std::string* file_server);
int read_bindery_rp_objects(const std::string& print_server, const std::string& own_name, DMBrpConfig* config);
int configure_bindery_rp_objects(const std::string& print_server, const std::string& file_server,
                                 const std::string& own_name, const DMBrpConfig& config);
int remove_bindery_rp_printers(const std::string& print_server, const std::string& file_server,
                               const std::string& own_name);

// The directory side (service type 1).
// 0 when the user is logged into the tree, DM_ERR_NDS_OTHER_TREE when into
// another one; DM_ERR_NDS_CONTEXT, DM_ERR_GENERAL.
int check_directory_tree(const std::string& tree);
int read_nds_ps_objects(const std::string& print_server, const std::string& context, DMNdsPsConfig* config);
int delete_nds_ps_objects(const std::string& print_server, const std::string& context);
void clear_nds_ps_objects(const std::string& print_server, const DMNdsPsConfig& config);
// DM_ERR_BAD_ARG when a count or a full name of the record does not fit.
int check_nds_ps_names(const std::string& print_server, const DMNdsPsConfig& config);
int create_nds_ps_objects(const std::string& print_server, const DMNdsPsConfig& config, const char* password);

int read_nds_rp_printers(const std::string& print_server, const std::string& context, const std::string& own_name,
                        DMNdsRpConfig* config);
int delete_nds_rp_printers(const std::string& print_server, const std::string& context, const std::string& own_name);
int create_nds_rp_printers(const std::string& own_name, const DMNdsRpConfig& config);

}  // namespace kestrad::nw

// The code-to-text tables, as data.
#include "text_tables.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace hemvik {

namespace {

// One table: each row pairs a device code with a string ID. Codes are unsigned, so negative ones
// are written as casts such as uint32_t(-1) and match a caller's value converted the same way.
struct Table {
  TableId id;
  int fallback;  // 0: no line when the code is absent
  std::vector<std::pair<uint32_t, int>> rows;
};

// Built on the first call and kept until the program ends. Nothing changes it afterwards, so the
// pointers that find() hands out stay valid.
const std::vector<Table>& tables() {
  static const std::vector<Table> t = {
  // model
  {kModel, 0, {{0, 5014}, {4, 5020}, {8, 5019}, {16, 5018}, {32, 5017}, {64, 5015}, {128, 5016}, {256, 5022}, {512, 5191}, {1024, 5414}, {4096, 5415}, {8192, 5416}}},
  // server state
  {kServerState, 0, {{0, 5041}, {1, 5035}, {2, 5036}, {3, 5037}, {4, 5038}, {5, 5039}, {6, 5040}}},
  // TCP/IP state
  {kTcpipState, 5041, {{0, 5038}, {1, 5235}, {2, 5237}, {3, 5239}, {4, 5339}, {5, 5340}, {6, 5341}, {uint32_t(-1), 5041}}},
  // TCP/IP error
  {kTcpipError, 0, {{0x3001, 5386}, {0x3002, 5387}}},
  // attaching code
  {kAttachingCode, 0, {{0, 5044}, {1, 5045}, {2, 5046}, {3, 5047}, {4, 5048}, {5, 5049}, {6, 5050}, {7, 5051}, {8, 5052}, {9, 5053}, {10, 5296}, {11, 5297}, {12, 5298}, {13, 5299}, {14, 5300}, {15, 5301}, {16, 5302}, {17, 5303}, {18, 5304}, {19, 5305}, {20, 5306}, {21, 5307}, {22, 5308}, {23, 5309}, {24, 5310}, {25, 5311}, {26, 5312}, {27, 5313}, {28, 5314}, {29, 5315}}},
  // port state
  {kPortState, 5059, {{0, 5059}, {1, 5060}, {2, 5061}, {3, 5062}, {4, 5063}, {5, 5064}, {6, 5065}, {7, 5066}, {8, 5067}}},
  // printer state
  {kPrinterState, 5197, {{0, 5197}, {1, 5198}, {2, 5199}, {4, 5200}, {8, 5201}, {16, 5198}, {32, 5202}, {64, 5203}}},
  // community access
  {kCommunityAccess, 0, {{1, 5107}, {2, 5106}}},
  // result
  {kResult, 5114, {{0, 5112}, {1, 5134}, {2, 5114}, {3, 5115}, {4, 5116}, {5, 5117}, {6, 5118}, {7, 5119}, {8, 5120}, {9, 5121}, {12, 5124}, {13, 5126}, {16, 5129}, {17, 5130}, {18, 5131}, {19, 5132}, {20, 5133}, {24, 5285}, {26, 5287}, {0xFFFF, 5113}, {uint32_t(-2), 5084}, {uint32_t(-1), 5196}}},
  // baud rate
  {kBaudRate, 0, {{0, 5155}, {1, 5156}, {2, 5157}, {4, 5158}, {5, 5159}, {6, 5160}, {7, 5161}, {8, 5162}, {9, 5163}, {10, 5164}, {11, 5165}, {12, 5166}}},
  // parity
  {kParity, 0, {{0, 5167}, {1, 5168}, {2, 5170}, {3, 5169}}},
  // handshake
  {kHandshake, 0, {{0, 5171}, {1, 5172}, {2, 5173}, {3, 5174}, {4, 5417}}},
  // data bits
  {kDataBits, 0, {{1, 5177}, {2, 5178}}},
  // stop bits
  {kStopBits, 0, {{1, 5179}, {2, 5180}}},
  // active service
  {kActiveService, 5273, {{0, 5274}, {1, 5274}, {2, 5275}, {3, 5276}, {4, 5277}, {5, 5278}, {6, 5279}}},
  // address method
  {kAddressMethod, 0, {{0, 5384}, {0x10000000, 5181}, {0x20000000, 5182}, {0x40000000, 5183}, {0x80000000, 5184}}},
  // port speed
  {kPortSpeed, 0, {{0, 5343}, {1, 5344}, {2, 5345}, {3, 5346}, {4, 5347}, {5, 5385}}},
  // AppleTalk state
  {kAppleTalkState, 5044, {{0, 5044}, {1, 5055}, {2, 5056}, {3, 5057}, {4, 5058}, {5, 5068}, {6, 5070}}},
  // font group
  {kFontGroup, 0, {{0, 5013}, {1, 5023}, {2, 5024}, {3, 5025}, {4, 5026}, {5, 5027}}},
  // frame type
  {kFrameType, 5042, {{0, 5042}, {1, 5043}, {2, 5071}, {3, 5072}, {4, 5075}, {5, 5076}, {6, 5077}, {7, 5078}}},
  };
  return t;
}

// Searches by the stored ID, not by position, so the tables may stand in any order. An ID without
// a table, such as kTableCount, gives null.
const Table* find(TableId id) {
  for (const Table& t : tables())
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

// Leaves the fallback to the caller, who can thus tell a known code from an unknown one. Parity 3
// gives 5169, while parity 7 gives nothing.
std::optional<int> CStatusTextTables::Lookup(TableId table, uint32_t code) {
  const Table* t = find(table);
  if (!t) return std::nullopt;
  // Codes are compared whole, even where they look like bits: printer state 3 has no row although
  // 1 and 2 do, so it gives nothing and its fallback is 5197. The first matching row wins, so a
  // second row for the same code would never be reached.
  for (const auto& [c, id] : t->rows)
    if (c == code) return id;
  return std::nullopt;
}

// An unknown table also gives 0, which callers read as no line. A fallback may equal a listed
// text: for kResult it is 5114, the same as for code 2, so an unlisted result reads like one that
// was not read.
int CStatusTextTables::Fallback(TableId table) {
  const Table* t = find(table);
  return t ? t->fallback : 0;
}

}  // namespace hemvik

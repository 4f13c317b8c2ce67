#ifndef CORE_CORE_RESULT_CODE_H_
#define CORE_CORE_RESULT_CODE_H_

namespace base {
namespace core {

// Result codes the core itself writes into frames it answers locally; server codes
// pass through unchanged.
enum ResultCode : int {
  ResultOk = 200,
  ResultTimeout = 408,
  ResultNoNetwork = 415,
  ResultFrequencyControlled = 416,
  ResultNotLoggedIn = 20001,
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_RESULT_CODE_H_

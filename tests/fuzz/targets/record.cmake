zelk_fuzzer(fuzz_record zelk_replay)

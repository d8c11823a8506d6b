namespace dsp_sim_placeholder { int unused = 0; }
